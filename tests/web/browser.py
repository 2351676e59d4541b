"""Headless Chromium for the web page tests and the benchmark: Debian's chromium and
chromedriver, driven through Debian's python3-selenium."""

import os
import shutil
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

CHROMIUM = os.environ.get("CINODEX_CHROMIUM", "/usr/bin/chromium")
CHROMEDRIVER = os.environ.get("CINODEX_CHROMEDRIVER", "/usr/bin/chromedriver")


def start(width=1280, height=900):
    profile = tempfile.mkdtemp(prefix="cinodex-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in (
        "--headless=new",
        "--no-sandbox",  # CI runs as root
        "--disable-gpu",
        "--disable-dev-shm-usage",
        "--no-first-run",
        "--lang=ru-RU",
        "--user-data-dir=" + profile,
        f"--window-size={width},{height}",
    ):
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    driver.cinodex_profile = profile
    return driver


def stop(driver):
    try:
        driver.quit()
    finally:
        shutil.rmtree(driver.cinodex_profile, ignore_errors=True)


def wait_for(driver, script, timeout=10.0, what="the page"):
    """Polls a script until it returns a true value; returns that value."""
    deadline = time.monotonic() + timeout
    while True:
        value = driver.execute_script(script)
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}: {script}")
        time.sleep(0.02)


def open_site(driver, folder):
    driver.get("file://" + os.path.abspath(os.path.join(folder, "index.html")))
    wait_for(driver, "return document.documentElement.dataset.ready === 'true'", what="the list")
