#!/usr/bin/env python3
"""What a new user gets from `make run`: the window started through scripts/run
itself, with the demo service and demo organisation that script starts and
nothing set by the test (the program finds Debian's Chromium and trusts the
demo certificate by itself). The printed owner signs in and creates an
account on a platform of the demo's catalogue; such an account starts in a
real Chromium window and stops (its profile goes to the demo storage), starts
again with the cookie and the local-storage value the last run left, is bound
to the demo proxy, which checks "可用", and starts through it, and starts with
an uploaded extension loaded; the audit log shows all of it in Chinese. A
picture of each step goes to <build>/make-run/.

The demo start pages put what they saw into their title, which the Chromium
window shows: the way they reached the demo ("直连" or "经演示代理"), how often
the profile's local storage and its cookie counted a visit, and what an
extension left on the page.

Usage: test_make_run_window.py <build folder>   (CTest holds the lock "demo_service")
"""
import base64
import contextlib
import io
import json
import os
import socket
import re
import shutil
import ssl
import subprocess
import sys
import unittest
import urllib.request
import zipfile

from demo_service import PageSteps
from desktop_session import DesktopSessionTest, build_setting, wait_until

BUILD = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else "build")
RUN = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "run"))
PICTURES = os.path.join(BUILD, "make-run")
ACCOUNT = "演示新店"
SHOP = "演示常用店"
EXTENSION = "演示插件 Hello"
# Left on every page by the uploaded extension; the demo page shows it in its title.
EXTENSION_SCRIPT = "document.documentElement.dataset.demoExtension = '插件 Hello';"


def extension_package():
    """A .zip with a manifest and a content script for the demo's pages."""
    manifest = {
        "manifest_version": 3,
        "name": EXTENSION,
        "version": "1.0.0",
        "description": "演示用插件",
        "content_scripts": [{"matches": ["http://127.0.0.1/*"], "js": ["hello.js"], "run_at": "document_start"}],
    }
    packed = io.BytesIO()
    with zipfile.ZipFile(packed, "w") as archive:
        archive.writestr("manifest.json", json.dumps(manifest, ensure_ascii=False))
        archive.writestr("hello.js", EXTENSION_SCRIPT)
    return packed.getvalue()


class MakeRunWindowTest(PageSteps, DesktopSessionTest):
    """The tests share the window of one scripts/run and sign in or out as
    they need. A test whose checks depend on an account's history makes a new
    account (through the service's API, as the form does); the demo shop is
    shared by tests that only start and stop it, and the one that counts its
    runs reads how many there were from the demo storage."""

    # scripts/run is the program the driver starts: it starts the demo service
    # and then the window with the driver's arguments.
    desktop = RUN
    window_manager = True

    @classmethod
    def prepare_home(cls, root):
        cls.env["BUILD_DIR"] = BUILD
        # A demo of its own, not the one the build folder keeps for `make run`.
        cls.env["OSTRELIN_DEMO_STATE"] = os.path.join(root, "demo-state")
        # The demo on a port of its own, beside any running `make run`.
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            cls.env["OSTRELIN_DEMO_SERVICE_PORT"] = str(s.getsockname()[1])
        shutil.rmtree(PICTURES, ignore_errors=True)
        os.makedirs(PICTURES)
        cls.pictures = 0

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.owner = wait_until(cls.printed_owner, 60, "the owner's sign-in line of scripts/run")
        email, password = cls.owner
        cls.token = cls.api("POST", "/auth/login", {"email": email, "password": password})["token"]
        cls.shop = cls.new_account(SHOP)

    # --- what the test reads -------------------------------------------------

    @classmethod
    def printed_owner(cls):
        """The owner's address and password as scripts/run printed them."""
        found = re.search(r"^run:\s+owner\s+(\S+)\s+password\s+(\S+)$", cls.driver_log(), re.MULTILINE)
        return found.groups() if found else None

    @classmethod
    def api(cls, method, path, body=None):
        """One call of the demo service's API as the owner."""
        trusted = ssl.create_default_context(cafile=os.path.join(build_setting(BUILD, "DEMO_CERT_DIR"), "ca.pem"))
        request = urllib.request.Request(
            f"https://127.0.0.1:{cls.env['OSTRELIN_DEMO_SERVICE_PORT']}/api/v1{path}",
            method=method,
            data=None if body is None else json.dumps(body).encode(),
            headers={"content-type": "application/json"},
        )
        if path != "/auth/login":
            request.add_header("authorization", f"Bearer {cls.token}")
        with urllib.request.urlopen(request, context=trusted, timeout=10) as answer:
            raw = answer.read()
            return json.loads(raw) if raw else None

    @classmethod
    def new_account(cls, name):
        """A new Shopify account named `name` (through the API, with the
        fingerprint of one of the demo's accounts); its id."""
        [model, *_] = cls.api("GET", "/accounts?limit=1")["items"]
        return cls.api(
            "POST",
            "/accounts",
            {
                "displayName": name,
                "platform": "Shopify",
                "environmentOs": model["environmentOs"],
                "fingerprintConfig": model["fingerprintConfig"],
            },
        )["id"]

    def browser_titles(self):
        """The titles of the visible Chromium windows."""
        found = subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--class", "chromium"],
            env=self.env,
            capture_output=True,
            text=True,
            timeout=10,
        ).stdout.split()
        titles = []
        for window in found:
            name = subprocess.run(
                ["xdotool", "getwindowname", window], env=self.env, capture_output=True, text=True, timeout=10
            ).stdout.strip()
            if name:
                titles.append(name)
        return titles

    def reload_browser_page(self, part):
        """Presses F5 in the Chromium window whose title shows `part`."""
        found = subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", part],
            env=self.env,
            capture_output=True,
            text=True,
            timeout=10,
        ).stdout.split()
        self.assertTrue(found, f"no Chromium window titled with {part}")
        subprocess.run(
            ["xdotool", "windowactivate", "--sync", found[0], "key", "--clearmodifiers", "F5"],
            env=self.env,
            check=True,
            timeout=10,
        )

    def wait_for_page(self, *parts):
        """The title of the Chromium window whose page shows all of `parts`."""

        def shown():
            return next((t for t in self.browser_titles() if all(part in t for part in parts)), None)

        try:
            return wait_until(shown, 90, f"a Chromium window titled with {parts}")
        except AssertionError as timeout:
            raise AssertionError(f"{timeout}; the titles: {self.browser_titles()}") from None

    def browser_command(self, account):
        """The command line of the account's Chromium, or None."""
        found = subprocess.run(
            ["pgrep", "-af", f"accounts/{account}/user-data"], capture_output=True, text=True, timeout=10
        ).stdout.splitlines()
        return next((line for line in found if "--type=" not in line), None)

    def picture(self, name):
        self.call(
            "POST",
            self.session + "/execute/async",
            {"script": "requestAnimationFrame(() => requestAnimationFrame(arguments[0]))", "args": []},
        )
        type(self).pictures += 1
        path = os.path.join(PICTURES, f"{self.pictures:02d}-{name}.png")
        subprocess.run(["import", "-display", self.env["DISPLAY"], "-window", "root", path], check=True, timeout=30)

    # --- page steps ------------------------------------------------------------

    def click(self, xpath):
        self.click_xpath(xpath)

    def choose(self, label, option):
        """Picks `option` in the select control labelled `label`."""
        self.click(f"//div[contains(@class,'select-labelled')][span[normalize-space()='{label}']]/button")
        self.click(f"//li[@role='option'][.//span[contains(@class,'select-option-label') and contains(., '{option}')]]")

    def tick(self, label):
        self.click(f"//label[contains(normalize-space(), '{label}')]")

    def row_action(self, name):
        try:
            return self.script(
                """
                const row = [...document.querySelectorAll('tr')].find(r => r.textContent.includes(arguments[0]));
                const button = row && row.querySelector('td:last-child button');
                return button ? button.textContent.trim() : null;""",
                name,
            )
        except AssertionError:
            return None  # the list is being drawn again

    def open_account_list(self):
        """The account list opened afresh, so that it loads what the service
        has now (an account made through the API a moment ago) instead of
        showing the page it drew before until its next refresh."""
        self.script("location.hash = '#/proxies'")
        wait_until(
            lambda: self.script("return document.querySelector('h1')?.textContent") == "代理管理", 60, "the proxies page"
        )
        self.script("location.hash = '#/accounts'")

    def press_row_action(self, name, expected):
        self.open_account_list()
        wait_until(
            lambda: self.row_action(name) == expected,
            90,
            f'"{expected}" on the row of {name} (have {self.row_action(name)})',
        )
        self.script(
            """
            const row = [...document.querySelectorAll('tr')].find(r => r.textContent.includes(arguments[0]));
            row.querySelector('td:last-child button').click();""",
            name,
        )

    def account_name(self, account):
        return self.api("GET", f"/accounts/{account}")["displayName"]

    @contextlib.contextmanager
    def running_account(self, account):
        """The account's browser from "本地启动" to "停止" (also when a check in between fails)."""
        name = self.account_name(account)
        self.press_row_action(name, "本地启动")
        wait_until(lambda: self.row_action(name) == "停止", 120, f'"停止" on the row (have {self.row_action(name)})')
        wait_until(lambda: "使用中" in self.script("return document.body.innerText"), 30, '"使用中" on the page')
        command = wait_until(lambda: self.browser_command(account), 30, "the account's Chromium")
        try:
            yield command
        finally:
            self.press_row_action(name, "停止")
            wait_until(
                lambda: self.row_action(name) == "本地启动", 120, f'"本地启动" after the stop (have {self.row_action(name)})'
            )
            wait_until(lambda: self.browser_command(account) is None, 30, "the end of the account's Chromium")
            self.assertNotIn("失败", self.page_text())

    def stored_revision(self, account):
        """The revision of the account's data in the demo storage, after one run
        of it when it has none yet."""
        revision = self.api("GET", f"/accounts/{account}")["currentUserDataRevision"]
        if revision == 0:
            with self.running_account(account):
                self.wait_for_page("演示商城后台", "本地存储 1 次")
            revision = self.api("GET", f"/accounts/{account}")["currentUserDataRevision"]
            self.assertEqual(revision, 1)
        return revision

    def signed_in_as_owner(self):
        self.signed_in(*self.owner)

    # --- the steps -----------------------------------------------------------

    def test_the_printed_owner_signs_in(self):
        self.signed_out()
        self.sign_in(*self.owner, typed=True)
        wait_until(lambda: "全部账号" in self.page_text(), 60, "the workspace")
        self.picture("signed-in")

    def test_an_account_on_a_catalogue_platform(self):
        self.signed_in_as_owner()
        self.script("location.hash = '#/accounts/new'")
        self.wait_for_text("当前 IP：203.0.113.10，检测结果将在创建时保存")
        name = self.element_id(self.find("//input[@placeholder='例如：品牌旗舰店']"))
        self.call("POST", f"{self.session}/element/{name}/value", {"text": ACCOUNT})
        self.choose("平台", "Shopify")
        self.picture("new-account")
        self.click("//button[normalize-space()='创建账号']")
        wait_until(lambda: self.row_action(ACCOUNT) == "本地启动", 60, "the new account's row")
        [created] = [a for a in self.api("GET", "/accounts?limit=100")["items"] if a["displayName"] == ACCOUNT]
        self.assertEqual(created["platform"], "Shopify")

    def test_starts_in_chromium_and_stops_into_the_demo_storage(self):
        self.signed_in_as_owner()
        account = self.new_account("演示首开店")
        with self.running_account(account) as command:
            self.assertIn("/demo-sites/shopify", command)
            self.wait_for_page("演示商城后台", "直连", "本地存储 1 次", "Cookie 1 次")
            self.picture("started")
        current = self.api("GET", f"/accounts/{account}/user-data/current")
        self.assertEqual(current["revision"], 1)
        self.assertEqual(current["archive"]["format"], "tar.gz")
        self.assertGreater(current["archive"]["size"], 0)
        self.picture("stopped")

    def test_starts_again_with_what_the_last_run_left(self):
        self.signed_in_as_owner()
        visits = self.stored_revision(self.shop) + 1
        with self.running_account(self.shop):
            title = self.wait_for_page("演示商城后台", f"本地存储 {visits} 次")
            self.picture("started-again")
        self.assertIn(f"Cookie {visits} 次", title, "the cookie of the last run is gone")

    def test_the_demo_proxy_checks_and_carries_the_account(self):
        self.signed_in_as_owner()
        account = self.new_account("演示代理店")
        [proxy] = self.api("GET", "/network-profiles")["items"]
        address = f"{proxy['host']}:{proxy['port']}"
        self.script("location.hash = '#/proxies'")
        self.click(f"//tr[contains(., '{address}')]//button[normalize-space()='检测']")
        self.click_xpath(f"//tr[contains(., '{address}')]//td[normalize-space()='可用']", 60)
        self.picture("proxy-checked")
        # The exit-IP lookup through the proxy reaches the demo service and trusts its certificate.
        connection = {
            "mode": "proxy",
            "profile_id": proxy["id"],
            "revision": proxy["revision"],
            "proxy_type": "http",
            "host": proxy["host"],
            "port": proxy["port"],
            "username": proxy["username"],
            "password": proxy["password"],
        }
        provider = f"https://127.0.0.1:{self.env['OSTRELIN_DEMO_SERVICE_PORT']}/json/"
        looked_up = self.invoke("lookup_proxy_exit", {"connection": connection, "provider": provider})
        self.assertEqual((looked_up[0], looked_up[1].get("ip")), ("ok", "203.0.113.10"), looked_up)

        self.script(f"location.hash = '#/accounts/{account}/edit'")
        self.wait_for_text("编辑账号")
        self.tick("使用代理")
        self.choose("选择代理", address)
        self.click("//button[normalize-space()='保存修改']")
        wait_until(lambda: self.row_action("演示代理店") == "本地启动", 60, "the account list after saving")
        self.assertEqual(self.api("GET", f"/accounts/{account}")["networkProfileId"], proxy["id"])

        with self.running_account(account) as command:
            self.assertIn("--proxy-server=http://127.0.0.1:", command)
            self.wait_for_page("演示商城后台", "经演示代理")
            self.picture("started-through-proxy")

    def test_an_uploaded_extension_loads_at_the_next_start(self):
        self.signed_in_as_owner()
        self.script("location.hash = '#/browser-extensions'")
        self.wait_for_text("插件列表")
        self.script(
            """
            const input = document.querySelector('[data-testid="extension-file"]');
            const bytes = Uint8Array.from(atob(arguments[0]), c => c.charCodeAt(0));
            const files = new DataTransfer();
            files.items.add(new File([bytes], 'hello.zip', {type: 'application/zip'}));
            input.files = files.files;
            input.dispatchEvent(new Event('change', {bubbles: true}));""",
            base64.b64encode(extension_package()).decode(),
        )
        self.wait_for_text(EXTENSION)
        self.picture("extension-uploaded")

        # An account of its own: the page is loaded twice, which the shared
        # shop's count of visits must not see.
        account = self.new_account("演示插件店")
        with self.running_account(account) as command:
            self.assertIn("--load-extension=", command)
            self.assertIn("browser-extensions", command)
            # Chromium loads the unpacked extensions of its command line while
            # its first page may already be loading, and a page that came
            # first has no content script: the page is loaded again, as a user
            # would, and then shows the extension's mark.
            self.wait_for_page("演示商城后台")
            self.reload_browser_page("演示商城后台")
            self.wait_for_page("演示商城后台", "插件 Hello")
            self.picture("started-with-extension")

    def test_the_audit_log_shows_it_in_chinese(self):
        self.signed_in_as_owner()
        # The demo shop was made here and has run here, which commits its data.
        self.stored_revision(self.shop)
        self.script("location.hash = '#/audit'")
        for label in ("创建账号", "修改账号", "启动账号会话", "结束账号会话", "提交账号数据"):
            self.wait_for_text(label)
        self.assertNotIn("account.", self.page_text())
        self.picture("audit-log")


if __name__ == "__main__":
    unittest.main(verbosity=2)
