#!/usr/bin/python3
"""Walks every page and form of quilby's web interface, as a visitor or as
the administrator: GET of every link found, and POST of every form with junk
values, with the form's session value, without it and with a stale one. Fails
(exit 1) as soon as the server stops answering or answers a server error;
prints one line per request."""

import argparse
import base64
import html.parser
import http.client
import sys
import time
import urllib.error
import urllib.parse
import urllib.request

JUNK = ["", "x" * 5000, "-1", "99999999999999999999", "\x00<script>%s%n</script>", "../../../../etc/passwd"]
# Pages no link leads to, PAPPL's own among them.
UNLINKED = ["/{printer}/delete", "/{printer}/cancelall", "/{printer}/supplies", "/{printer}/jobs?job_index=-1",
            "/logs", "/logfile.txt", "/network", "/security", "/tls-install-crt", "/tls-new-crt", "/tls-new-csr",
            "/no-such-page", "/ipp/print/{printer}", "/ipp/system", "/?login", "/{printer}/?login"]
# Pages that change nothing or that end the walk are visited last.
LAST = ("/delete",)


class Page(html.parser.HTMLParser):
    """The links and forms of one page."""

    def __init__(self):
        super().__init__()
        self.links = []
        self.forms = []
        self._select = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "a" and attrs.get("href"):
            self.links.append(attrs["href"])
        elif tag == "form":
            self.forms.append({"action": attrs.get("action") or "", "method": (attrs.get("method") or "get").lower(),
                               "fields": {}})
        elif self.forms and tag in ("input", "textarea") and attrs.get("name"):
            self.forms[-1]["fields"][attrs["name"]] = attrs.get("value") or ""
        elif self.forms and tag == "select" and attrs.get("name"):
            self._select = attrs["name"]
            self.forms[-1]["fields"].setdefault(self._select, "")
        elif self.forms and tag == "option" and self._select and not self.forms[-1]["fields"][self._select]:
            self.forms[-1]["fields"][self._select] = attrs.get("value") or ""

    def handle_endtag(self, tag):
        if tag == "select":
            self._select = None


class Crawler:
    def __init__(self, port, credentials):
        self.base = "http://127.0.0.1:%d" % port
        self.headers = {}
        if credentials:
            self.headers["Authorization"] = "Basic " + base64.b64encode(credentials.encode()).decode()
        self.requests = 0

    def send(self, method, path, body=None):
        data = urllib.parse.urlencode(body).encode() if body is not None else None
        request = urllib.request.Request(self.base + path, data=data, method=method, headers=dict(self.headers))
        if data is not None:
            request.add_header("Content-Type", "application/x-www-form-urlencoded")
        self.requests += 1
        start = time.monotonic()
        try:
            with urllib.request.urlopen(request, timeout=120) as answer:
                status, text = answer.status, answer.read().decode("utf-8", "replace")
        except urllib.error.HTTPError as error:
            status, text = error.code, error.read().decode("utf-8", "replace")
        except (http.client.HTTPException, ConnectionError) as error:
            # PAPPL may close a connection whose form it did not read; the
            # server must still answer the next request.
            status, text = 0, ""
            print("%s %s -> connection closed: %r" % (method, path, error))
        print("%s %s -> %d (%.2f s)" % (method, path, status, time.monotonic() - start))
        if status >= 500:
            raise SystemExit("server error %d for %s %s" % (status, method, path))
        self.still_answers()
        return status, text

    def still_answers(self):
        try:
            with urllib.request.urlopen(self.base + "/", timeout=120) as answer:
                if answer.status == 200:
                    return
        except (OSError, urllib.error.URLError) as error:
            raise SystemExit("the server stopped answering: %s" % error)
        raise SystemExit("the server's home page is gone")

    def local_path(self, href, page):
        url = urllib.parse.urlsplit(urllib.parse.urljoin(self.base + page, href))
        if url.scheme not in ("http", "") or (url.port and url.port != int(self.base.rsplit(":", 1)[1])):
            return None
        return url.path + ("?" + url.query if url.query else "")

    def collect(self, printer):
        """GETs every page reachable from "/" and the unlinked ones; returns
        the pages and their forms (each form once)."""
        pages, forms, seen, queue = set(), [], set(), ["/"] + [path.format(printer=printer) for path in UNLINKED]
        while queue:
            path = queue.pop(0)
            if path in pages or path.endswith((".png", ".css", ".txt")):
                continue
            pages.add(path)
            status, text = self.send("GET", path)
            if status != 200:
                continue
            parsed = Page()
            parsed.feed(text)
            for href in parsed.links:
                local = self.local_path(href, path)
                if local and local not in pages:
                    queue.append(local)
            for form in parsed.forms:
                form["action"] = self.local_path(form["action"] or path, path)
                key = (form["action"], form["fields"].get("action"), tuple(sorted(form["fields"])))
                if key not in seen:
                    seen.add(key)
                    forms.append(form)
        forms.sort(key=lambda form: form["action"].endswith(LAST))
        return pages, forms

    def post_junk(self, form, variants=True):
        """POSTs the form with each junk value in every field but the session
        value; with variants also without the session value and with a
        stale one."""
        session = form["fields"].get("session", "")
        for junk in JUNK:
            fields = {name: (value if name == "session" else junk) for name, value in form["fields"].items()}
            self.send("POST", form["action"], fields)
            if not variants:
                continue
            fields.pop("session", None)
            self.send("POST", form["action"], fields)
            fields["session"] = "0" * len(session or "x")
            self.send("POST", form["action"], fields)
        # The form as shown, once, then the page again.
        self.send("POST", form["action"], dict(form["fields"]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--login", required=True, help="the administrator's user:password")
    parser.add_argument("--printer", required=True, help="the name of a printer of the server")
    parser.add_argument("--phase", choices=["visitor", "admin"], required=True,
                        help="visitor: every page and the administrator's forms without a login; "
                             "admin: every form with junk values, logged in")
    args = parser.parse_args()
    admin = Crawler(args.port, args.login)
    visitor = Crawler(args.port, "")
    if args.phase == "visitor":
        pages, forms = admin.collect(args.printer)
        visitor_pages, _ = visitor.collect(args.printer)
        for path in sorted(pages - visitor_pages):
            visitor.send("GET", path)
        for form in forms:
            visitor.post_junk(form, variants=False)
        wrong = Crawler(args.port, args.login.split(":", 1)[0] + ":wrong")
        for form in forms:
            wrong.send("POST", form["action"], dict(form["fields"]))
        requests = admin.requests + visitor.requests + wrong.requests
    else:
        pages, forms = admin.collect(args.printer)
        for form in forms:
            admin.post_junk(form)
        requests = admin.requests
    print("%d pages, %d forms, %d requests" % (len(pages), len(forms), requests))


if __name__ == "__main__":
    sys.exit(main())
