#!/usr/bin/python3
"""The printer's "Printed Labels" page in headless Chromium: refused without
the administrator's login; after it, reached from the printer's page, it
shows the last job's labels and, once the test label has printed, the test
label's. Every picture of those two jobs is fetched as the browser got it
and saved as <artifacts>/picture-job<J>-<N>.png; one line "picture J N PATH"
each. Ends with status 1 and the reason on the first thing that is not as it
should be. Talks to 127.0.0.1 only."""
import argparse
import base64
import json
import os
import shutil
import sys
import tempfile

from selenium import webdriver
from selenium.common.exceptions import TimeoutException, WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

FETCH = """
const done = arguments[arguments.length - 1];
fetch(arguments[0], {cache: "no-store"}).then(r => r.blob().then(b => {
  const reader = new FileReader();
  reader.onload = () => done([r.status, r.headers.get("Content-Type"), reader.result]);
  reader.readAsDataURL(b);
})).catch(e => done([0, "", String(e)]));
"""

OUTLINE = """
const [picture, outline] = arguments;
const p = picture.getBoundingClientRect(), o = outline.getBoundingClientRect();
const scale = picture.naturalWidth / p.width;
return [o.left - p.left, o.top - p.top, o.width, o.height].map(v => Math.round(v * scale));
"""


class PageFault(Exception):
    pass


def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                 "--no-first-run", "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--disable-default-apps", "--window-size=1000,1300",
                 "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1",
                 "--user-data-dir=" + profile, "--lang=en-US"):
        options.add_argument(flag)
    options.set_capability("goog:loggingPrefs", {"performance": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(60)
    return driver


def expect(condition, what):
    if not condition:
        raise PageFault(what)


def fetch(driver, url):
    """The status, type and bytes of url as the page's own request gets them."""
    status, kind, data = driver.execute_async_script(FETCH, url)
    if status == 0:
        return status, kind, data.encode()
    body = base64.b64decode(data.split(",", 1)[1]) if data.startswith("data:") and "," in data else b""
    return status, kind, body


def answers(driver, url):
    """The HTTP statuses the browser got for url since the last call."""
    statuses = []
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message["method"] == "Network.responseReceived" and message["params"]["response"]["url"] == url:
            statuses.append(message["params"]["response"]["status"])
    return statuses


def job_pictures(driver, job):
    """The picture elements of a job's section, in label order."""
    return driver.find_elements(By.CSS_SELECTOR, "img[id^='label-%d-']" % job)


def jobs_shown(driver):
    """(job id, heading text) of each job on the page, newest first."""
    return [(int(h.get_attribute("id")[4:]), h.text) for h in driver.find_elements(By.CSS_SELECTOR, "h2[id^='job-']")]


def save_pictures(driver, job, artifacts):
    pictures = job_pictures(driver, job)
    expect(pictures, "job %d shows no picture" % job)
    for number, picture in enumerate(pictures, 1):
        expect(picture.get_attribute("id") == "label-%d-%d" % (job, number),
               "job %d's pictures are not in label order" % job)
        expect(driver.execute_script("return arguments[0].complete && arguments[0].naturalWidth", picture) == 1280,
               "label %d of job %d is not a picture 1280 dots wide as the browser shows it" % (number, job))
        outline = picture.find_elements(By.XPATH, "following-sibling::div[@class='vd-medium']")
        expect(outline, "label %d of job %d has no outline of the medium" % (number, job))
        # The outline as the browser lays it out, in the picture's pixels.
        box = driver.execute_script(OUTLINE, picture, outline[0])
        print("outline", job, number, *box)
        status, kind, body = fetch(driver, picture.get_attribute("src"))
        expect(status == 200 and kind == "image/png" and body.startswith(b"\x89PNG"),
               "label %d of job %d: %s %s" % (number, job, status, kind))
        path = os.path.join(artifacts, "picture-job%d-%d.png" % (job, number))
        with open(path, "wb") as out:
            out.write(body)
        print("picture", job, number, path)


def run(args):
    base = "http://127.0.0.1:%d/%s" % (args.port, args.printer)
    profile = tempfile.mkdtemp(prefix="quilby-pictures-")
    driver = browser(profile)
    try:
        # Without the login neither the page nor a picture is shown.
        driver.get(base + "/labels")
        expect("vd-label-picture" not in driver.page_source, "the labels page showed pictures without a login")
        url = "%s/label.png?job=%d&label=1" % (base, args.job)
        driver.get(url)
        seen = driver.execute_script(
            "return [...document.images].filter(i => i.complete && i.naturalWidth > 0).length")
        statuses = answers(driver, url)
        print("picture without login:", statuses)
        expect(seen == 0, "a picture was shown without a login")
        expect(statuses and all(status in (401, 403) for status in statuses),
               "a picture without a login answered %r" % statuses)

        login = base64.b64encode(("%s:%s" % (args.user, args.password)).encode()).decode()
        driver.execute_cdp_cmd("Network.enable", {})
        driver.execute_cdp_cmd("Network.setExtraHTTPHeaders", {"headers": {"Authorization": "Basic " + login}})

        # The printer's page links to the pictures.
        driver.get(base + "/")
        driver.find_element(By.LINK_TEXT, "Printed Labels").click()
        WebDriverWait(driver, 30).until(lambda d: d.find_elements(By.CSS_SELECTOR, "h1.title"))
        shown = jobs_shown(driver)
        print("jobs shown:", shown)
        expect(shown and shown[0][0] == args.job, "the newest job shown is not job %d: %r" % (args.job, shown))
        save_pictures(driver, args.job, args.artifacts)
        driver.save_screenshot(os.path.join(args.artifacts, "quilby-web-labels.png"))

        # The test label's picture, after the last job's.
        driver.get(base + "/")
        driver.find_element(By.CSS_SELECTOR, "input[value='Print Test Page']").click()
        WebDriverWait(driver, 30).until(lambda d: "Test page printed." in d.page_source)

        def test_label_shown(d):
            d.get(base + "/labels")
            return [job for job, text in jobs_shown(d) if "(test label)" in text and job != args.job]
        try:
            test_jobs = WebDriverWait(driver, 120, poll_frequency=1).until(test_label_shown)
        except TimeoutException:
            raise PageFault("the test label's picture did not appear: %r" % jobs_shown(driver))
        expect(jobs_shown(driver)[0][0] == test_jobs[0], "the test label is not the newest job shown")
        save_pictures(driver, test_jobs[0], args.artifacts)
        expect(job_pictures(driver, args.job), "the last job's pictures went when the test label printed")
        driver.save_screenshot(os.path.join(args.artifacts, "quilby-web-test-label.png"))
        print("test label job:", test_jobs[0])
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--printer", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--job", type=int, required=True, help="the last job printed")
    parser.add_argument("--artifacts", required=True)
    args = parser.parse_args()
    os.makedirs(args.artifacts, exist_ok=True)
    try:
        run(args)
    except PageFault as fault:
        print("web page fault:", fault)
        return 1
    except WebDriverException as error:
        print("browser error:", error.msg)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
