#!/usr/bin/python3
"""quilby's web pages in headless Chromium: what they show, a change of the
printing defaults and of the loaded medium through the forms, and the test
label. Prints what it saw; ends with status 1 and the reason on the first
page that does not show what it should. Talks to 127.0.0.1 only."""
import argparse
import base64
import os
import sys
import tempfile

from selenium import webdriver
from selenium.common.exceptions import TimeoutException, WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait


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
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def expect(condition, what):
    if not condition:
        raise PageFault(what)


def shows(driver, text):
    """Whether the page shows text once the answer to a form has loaded."""
    try:
        WebDriverWait(driver, 30).until(lambda d: text in d.page_source)
        return True
    except TimeoutException:
        return False


def row_labels(driver):
    return [th.text.rstrip(":") for th in driver.find_elements(By.CSS_SELECTOR, "table.form th") if th.text]


def shoot(driver, folder, name):
    path = os.path.join(folder, "quilby-web-" + name + ".png")
    driver.save_screenshot(path)
    print("screenshot:", path)


def run(args):
    base = "http://127.0.0.1:%d/%s" % (args.port, args.printer)
    profile = tempfile.mkdtemp(prefix="quilby-web-")
    driver = browser(profile)
    try:
        # Without a login the printing defaults are refused.
        driver.get(base + "/printing")
        expect("Save Changes" not in driver.page_source, "the defaults page opened without a login")

        login = base64.b64encode(("%s:%s" % (args.user, args.password)).encode()).decode()
        driver.execute_cdp_cmd("Network.enable", {})
        driver.execute_cdp_cmd("Network.setExtraHTTPHeaders", {"headers": {"Authorization": "Basic " + login}})

        driver.get(base + "/media")
        ready = Select(driver.find_element(By.NAME, "ready0-size"))
        shown = ready.first_selected_option.text
        print("loaded medium:", shown)
        expect(shown == args.ready, "loaded medium shows %r, not %r" % (shown, args.ready))
        names = [option.text for option in ready.options]
        expect(args.choose in names, "the media list lacks %r: %r" % (args.choose, names))
        ready.select_by_visible_text(args.choose)
        driver.find_element(By.CSS_SELECTOR, "input[type=submit]").click()
        expect(shows(driver, "Changes saved."), "the media form was not saved")
        shown = Select(driver.find_element(By.NAME, "ready0-size")).first_selected_option.text
        print("loaded medium after the change:", shown)
        expect(shown == args.choose, "after the change the loaded medium shows %r" % shown)
        shoot(driver, args.artifacts, "media")

        driver.get(base + "/printing")
        labels = row_labels(driver)
        print("defaults:", "; ".join(labels))
        for label in args.labels:
            expect(label in labels, "the defaults page lacks %r: %r" % (label, labels))
        Select(driver.find_element(By.NAME, "print-darkness")).select_by_value(args.darkness)
        cut = driver.find_element(By.NAME, "vd-cut-label")
        cut.clear()
        cut.send_keys(args.cut_label)
        Select(driver.find_element(By.NAME, "vd-mirror-printing")).select_by_visible_text("On")
        driver.find_element(By.CSS_SELECTOR, "input[type=submit]").click()
        expect(shows(driver, "Changes saved."), "the defaults form was not saved")
        driver.get(base + "/printing")
        darkness = Select(driver.find_element(By.NAME, "print-darkness")).first_selected_option.get_attribute("value")
        cut = driver.find_element(By.NAME, "vd-cut-label").get_attribute("value")
        mirror = Select(driver.find_element(By.NAME, "vd-mirror-printing")).first_selected_option.text
        print("defaults after the change: darkness %s, cut label %s, mirror %s" % (darkness, cut, mirror))
        expect((darkness, cut, mirror) == (args.darkness, args.cut_label, "On"),
               "the defaults page shows darkness %s, cut label %s, mirror %s after the change" % (darkness, cut, mirror))
        shoot(driver, args.artifacts, "printing")

        driver.get(base + "/")
        driver.find_element(By.CSS_SELECTOR, "input[value='Print Test Page']").click()
        expect(shows(driver, "Test page printed."), "no test page: " + driver.page_source[-400:])
        shoot(driver, args.artifacts, "home")
        print("test page: printed")
    finally:
        driver.quit()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--printer", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--ready", required=True, help="the loaded medium the media page shows")
    parser.add_argument("--choose", required=True, help="the medium to load through the form")
    parser.add_argument("--label", dest="labels", action="append", default=[], help="a row of the defaults page")
    parser.add_argument("--darkness", required=True)
    parser.add_argument("--cut-label", required=True)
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
