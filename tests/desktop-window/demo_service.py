"""The service stand-in with this build's demo certificate, and the page steps
of the window tests that sign in to it.

The stand-in listens on a free port that the program is told at run time
(OSTRELIN_DEMO_SERVICE_PORT, which only a demo build takes), so the tests run
beside a running `make run` and beside each other.
"""
import os
import secrets
import sys

from desktop_session import build_setting, wait_until

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "standin-service"))
from standin import Standin  # noqa: E402


def start_demo_service(build, env):
    """Starts the stand-in on a free port with the build's demo certificate and
    points the program that `env` starts at it."""
    service = Standin(cert_dir=build_setting(build, "DEMO_CERT_DIR"))
    env["OSTRELIN_DEMO_SERVICE_PORT"] = str(service.https_port)
    return service


def seed_member(test_class, email, team, *, role="owner", display_name=None, accounts=()):
    """Seeds, in the class's stand-in, an organisation `team` with the user
    `email` as `role` (a fresh password in `test_class.password`) and the
    `accounts` records in it. Returns the organisation's id, the user's id
    and the accounts' ids."""
    test_class.password = secrets.token_urlsafe(12)
    user = {"email": email, "password": test_class.password}
    if display_name:
        user["displayName"] = display_name
    made = test_class.service.seed({"organizations": [{"name": team}], "users": [user]})
    organization, user_id = made["organizations"][0]["id"], made["users"][0]["id"]
    seeded = test_class.service.seed(
        {
            "memberships": [{"userId": user_id, "organizationId": organization, "role": role}],
            "accounts": [dict(account, organizationId=organization) for account in accounts],
        }
    )
    return organization, user_id, [account["id"] for account in seeded.get("accounts", [])]


class PageSteps:
    """Steps on the window's page, for a DesktopSessionTest."""

    def find(self, xpath):
        return self.call("POST", self.session + "/element", {"using": "xpath", "value": xpath})

    def element_id(self, element):
        return next(iter(element.values()))

    def page_text(self):
        return self.script("return document.body ? document.body.innerText : ''")

    def wait_for_text(self, text, timeout=60):
        """Waits for `text` on the page; a timeout reports what the page showed
        instead and the last lines the program wrote."""
        if not wait_until(lambda: text in self.page_text(), timeout):
            shown = " ".join(self.page_text().split())
            written = "".join(self.driver_log().splitlines(keepends=True)[-30:])
            raise AssertionError(
                f'timed out waiting for "{text}" on the page; it shows: {shown[-800:]}\nthe program wrote last:\n{written}'
            )

    def fill(self, label, text):
        """Types `text` into the field labelled `label`, key by key."""
        field = self.element_id(
            self.script(
                "return [...document.querySelectorAll('label')].find(l => l.textContent.trim() === arguments[0]).control",
                label,
            )
        )
        self.call("POST", f"{self.session}/element/{field}/value", {"text": text})

    def enter(self, label, text):
        """Puts `text` into the field labelled `label` at once, as a password
        manager does: the field's value and one "input" event."""
        self.script(
            """
            const label = [...document.querySelectorAll('label')].find(l => l.textContent.trim() === arguments[0]);
            const field = label.control;
            Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), 'value').set.call(field, arguments[1]);
            field.dispatchEvent(new Event('input', {bubbles: true}));""",
            label,
            text,
        )

    def click_xpath(self, xpath, timeout=60):
        """Clicks the element at `xpath` once the page shows it (lists fill in as their answers arrive),
        enabled (a page's buttons wait while its last action winds up) and with nothing over it (the
        loading cover of a page just loaded stays over the frame until its first page)."""
        wait_until(
            lambda: self.script(
                """
                const node = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue;
                if (!node || node.disabled) return false;
                node.scrollIntoView({ block: 'nearest', inline: 'nearest' });  // as the click itself would
                const box = node.getBoundingClientRect();
                const top = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
                return !!top && node.contains(top);
                """,
                xpath,
            ),
            timeout,
            f"{xpath} on the page, enabled and uncovered",
        )
        self.call("POST", f"{self.session}/element/{self.element_id(self.find(xpath))}/click", {})

    def click_button(self, name, kind=None):
        """Clicks the button named `name` once the page shows it."""
        condition = f"normalize-space()='{name}'" + (f" and @type='{kind}'" if kind else "")
        self.click_xpath(f"//button[{condition}]")

    def in_workspace(self):
        return self.script("return !!document.querySelector(\"button[aria-label^='当前团队']\")")

    def in_team(self, name):
        """Waits for the workspace of the team `name`."""
        wait_until(
            lambda: self.script(
                "return !!document.querySelector(`button[aria-label='当前团队：${arguments[0]}，切换团队']`)", name
            ),
            60,
            f"the workspace of {name}",
        )

    def shown_screen(self):
        """ "sign-in" or "workspace", whichever the window shows (waiting while it loads)."""
        return wait_until(
            lambda: ("sign-in" if "登录 Ostrelin" in self.page_text() else self.in_workspace() and "workspace"),
            60,
            "the sign-in form or the workspace",
        )

    def signed_in(self, email, password):
        """Signs in through the form unless the window is signed in already
        (it keeps the sign-in across tests of one program)."""
        if self.shown_screen() == "sign-in":
            self.sign_in(email, password)
            self.wait_for_text("全部账号")

    def sign_out(self):
        self.click_xpath("//button[@aria-label='打开个人菜单']")
        self.click_xpath("//button[normalize-space()='退出登录']")
        self.wait_for_text("登录 Ostrelin")

    def signed_out(self):
        """Signs out through the personal menu unless the window shows the sign-in form already."""
        if self.shown_screen() == "workspace":
            self.sign_out()

    def signed_in_as(self, email, password):
        """`signed_in`, and when the window is signed in as someone else, signs
        them out and `email` in."""
        self.signed_in(email, password)
        self.click_xpath("//button[@aria-label='打开个人菜单']")
        who = wait_until(
            lambda: self.script(
                "const who = document.querySelector('.profile-who span');" "return who && who.textContent"
            ),
            30,
            "the personal menu",
        )
        self.click_xpath("//button[@aria-label='打开个人菜单']")
        wait_until(
            lambda: not self.script("return !!document.querySelector('.profile-who')"), 30, "the personal menu to close"
        )
        if who.lower() != email.lower():
            self.sign_out()
            self.sign_in(email, password)
            wait_until(self.in_workspace, 60, "the workspace")

    def sign_in(self, email, password, typed=False):
        """Signs in through the form; the fields are typed key by key when
        `typed` (a test of the form), else entered at once."""
        self.wait_for_text("登录 Ostrelin")
        put = self.fill if typed else self.enter
        put("邮箱", email)
        put("密码", password)
        self.click_button("登录", "submit")
