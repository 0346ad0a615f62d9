"""Proxies of the options: tinyproxy and SOCKS, each with and without a login. Nothing goes past them."""

import subprocess
import unittest

import harness
import loginservers
import ntlm
import servers
import webservers
from test_logins import Logins
from test_web import DATA


class Proxies(Logins):
    """The program's only way to the servers is through the proxy: the addresses name hosts that only it knows."""

    HOST = "both.pellora.test"  # in the certificate

    def use(self, server, port):
        self.session = self.new_session(ProxyHTTP="True", ProxyServer=server, ProxyPort=port)

    def open_ssh(self):
        """A server whose key is known and that knows the user's."""
        ssh = webservers.OpenSsh()
        self.addCleanup(ssh.close)
        ssh.put("c.bin", DATA)
        ssh.befriend(self.session.home)
        return ssh

    def hidden(self, port, name):
        return self.nginx.url(port, name).replace("127.0.0.1", self.HOST)

    def check_status_407(self, *ports):
        """That of a server is no word of the proxy, which lets all bytes through: its login is not asked for."""
        self.session.start()
        for port in ports:
            self.assertEqual(self.refused(self.nginx.url(port, "like-a-proxy")),
                             "The server refused the download with status 407.")

    def log_in_at_second_try(self, port):
        """The question shows the proxy, a wrong password is asked for again, and the right one serves all downloads."""
        self.use("127.0.0.1", port)
        self.start_with_screen()
        secure, clear = (self.nginx.url(at, "a.bin") for at in (self.nginx.plain, self.nginx.clear))
        self.begin_url(secure)
        self.wait_state(secure, "failed")
        self.assertEqual(self.session.companion.find(secure).reason,
                         "The proxy 127.0.0.1 requires a user name and a password.")
        self.click_log_in()
        self.assertIn("127.0.0.1:%d" % port, self.texts("Log In"))
        self.type_login("ann", "wrong")
        self.screen.wait("push button", "Log In...", "127.0.0.1")
        self.assertIn("The proxy 127.0.0.1 refused this user name and password.", self.texts("127.0.0.1"))
        self.click_log_in()
        self.type_login("", "pr0xy")
        self.finish(secure, DATA)
        self.finish(self.begin_url(clear), DATA)  # without a question
        self.check_nowhere(b"pr0xy")


class Ntlm(Proxies):
    def test_tunnels_and_plain_requests_log_in(self):
        proxy = ntlm.Proxy()
        self.addCleanup(proxy.close)
        self.log_in_at_second_try(proxy.port)
        self.assertEqual({given.split(" ")[0] for given in proxy.seen}, {"", "NTLM"})

    def test_negotiate_alone_gets_no_password_and_stops_with_the_reason(self):
        for offers in (["Negotiate"], ["Negotiate", 'Basic realm="p"']):
            for server, wrong in (("127.0.0.1", "requires a"), ("http://ann:pr0xy@127.0.0.1", "refused this")):
                with self.subTest(offers=offers, server=server):
                    proxy = ntlm.Proxy(offers=offers)
                    self.addCleanup(proxy.close)
                    self.use(server, proxy.port)
                    self.session.start()
                    for port in (self.nginx.plain, self.nginx.clear):
                        url = self.begin_url(self.nginx.url(port, "a.bin"))
                        self.wait_state(url, "failed")
                        self.assertIn(wrong, self.session.companion.find(url).reason)
                    self.assertLess(len(proxy.seen), 20)
                    schemes = {given.split(" ")[0] for given in proxy.seen}
                    self.assertLessEqual(schemes, {"", "Negotiate", "Basic"} if len(offers) > 1 else {"", "Negotiate"})
                    self.session.close()


class Tinyproxy(Proxies):
    def test_http_https_ftp_and_sftp_go_through_it(self):
        proxy = servers.Tinyproxy()
        self.addCleanup(proxy.close)
        self.use("127.0.0.1", proxy.port)
        self.session.start()
        for port in (self.nginx.clear, self.nginx.plain):
            self.finish(self.begin_url(self.nginx.url(port, "a.bin")), DATA)
        ftps = webservers.TlsVsftpd(self.nginx.trust)
        self.addCleanup(ftps.close)
        ftps.put("b.bin", DATA)
        self.finish(self.begin_url(ftps.url("b.bin")), DATA)
        ssh = self.open_ssh()
        self.finish(self.begin_url(ssh.url("c.bin")), DATA)
        log = proxy.log_text()
        self.assertIn("GET http://127.0.0.1:%d/a.bin" % self.nginx.clear, log)
        for port in (self.nginx.plain, ftps.port, ssh.port):
            self.assertIn("CONNECT 127.0.0.1:%d HTTP/1" % port, log)

    def test_its_login_is_asked_for_and_asked_for_again(self):
        proxy = servers.Tinyproxy(("ann", "pr0xy"))
        self.addCleanup(proxy.close)
        self.log_in_at_second_try(proxy.port)

    def test_server_in_its_tunnel_asks_for_no_login_of_the_proxy(self):
        proxy = servers.Tinyproxy()
        self.addCleanup(proxy.close)
        self.use("127.0.0.1", proxy.port)
        self.check_status_407(self.nginx.plain)

    def test_login_in_the_server_field_counts(self):
        proxy = servers.Tinyproxy(("ann", "pr0xy"))
        self.addCleanup(proxy.close)
        self.use("http://ann:pr0xy@127.0.0.1", proxy.port)
        self.session.start()
        for port in (self.nginx.plain, self.nginx.clear):
            self.finish(self.begin_url(self.nginx.url(port, "a.bin")), DATA)


class Socks(Proxies):
    def proxy(self, login=None):
        proxy = loginservers.Socks(login)
        self.addCleanup(proxy.close)
        return proxy

    def test_it_looks_the_names_up(self):
        proxy = self.proxy()
        self.use("socks5h://127.0.0.1:%d" % proxy.port, 80)
        self.session.start()
        for port in (self.nginx.plain, self.nginx.clear):
            self.finish(self.begin_url(self.hidden(port, "a.bin")), DATA)
        self.assertEqual({(kind, host) for kind, host, _ in proxy.asked}, {(3, self.HOST)})
        self.assertEqual({port for _, _, port in proxy.asked}, {self.nginx.plain, self.nginx.clear})

    def test_ftps_and_sftp_go_through_it(self):
        proxy = self.proxy()
        self.use("socks5h://127.0.0.1", proxy.port)
        ftps = webservers.TlsVsftpd(self.nginx.trust)
        self.addCleanup(ftps.close)
        ftps.put("b.bin", DATA)
        self.session.start()
        self.finish(self.begin_url(ftps.url("b.bin")), DATA)
        ssh = self.open_ssh()
        self.finish(self.begin_url(ssh.url("c.bin")), DATA)
        self.assertLessEqual({ftps.port, ssh.port}, {port for _, _, port in proxy.asked})

    def test_login_is_asked_for(self):
        proxy = self.proxy(("ann", "pr0xy"))
        self.use("socks5h://127.0.0.1", proxy.port)
        self.start_with_screen()
        url = self.nginx.url(self.nginx.plain, "a.bin")
        self.begin_url(url)
        self.wait_state(url, "failed")
        self.click_log_in()
        self.type_login("ann", "wrong")
        self.screen.wait("push button", "Log In...", "127.0.0.1")
        self.click_log_in()
        self.type_login("", "pr0xy")
        self.finish(url, DATA)
        self.assertEqual(set(proxy.logins), {("ann", "wrong"), ("ann", "pr0xy")})
        self.check_nowhere(b"pr0xy")

    def test_server_asks_for_no_login_of_the_proxy(self):
        self.use("socks5h://127.0.0.1", self.proxy().port)
        self.check_status_407(self.nginx.plain, self.nginx.clear)

    def test_login_in_the_server_field_counts(self):
        proxy = self.proxy(("ann", "pr:0xy"))
        self.use("socks5h://ann:pr%%3a0xy@127.0.0.1:%d" % proxy.port, 80)
        self.session.start()
        self.finish(self.begin_url(self.hidden(self.nginx.plain, "a.bin")), DATA)

    def test_another_maker_of_proxies_takes_the_login(self):
        port = servers.free_port()
        proxy = subprocess.Popen(["microsocks", "-i", "127.0.0.1", "-p", str(port), "-u", "ann", "-P", "pr0xy"],
                                 stdin=subprocess.DEVNULL, stdout=self.session.log, stderr=self.session.log)
        self.addCleanup(harness.end_process, proxy)
        servers.wait_port(port, proxy)
        self.use("socks5://ann:pr0xy@127.0.0.1:%d" % port, 80)
        self.session.start()
        self.finish(self.begin_url(self.nginx.url(self.nginx.plain, "a.bin")), DATA)

    def test_proxy_that_is_down_is_never_passed_by(self):
        self.use("socks5h://127.0.0.1:%d" % servers.free_port(), 80)
        self.session.start()
        url = self.begin_url(self.nginx.url(self.nginx.clear, "a.bin"))
        before = len(self.nginx.log())
        harness.wait_until(lambda: self.state(url) == "active", 10, "a try")
        self.session.companion.run("pause", url)
        self.assertEqual(len(self.nginx.log()), before)


class ClassicEngine(Proxies):
    more_settings = {"WebEngine": 0}

    def test_it_does_not_start_with_a_proxy_that_it_does_not_know(self):
        proxy = loginservers.Socks()
        self.addCleanup(proxy.close)
        self.use("socks5h://127.0.0.1:%d" % proxy.port, 80)
        self.session.start()
        url = self.serve("/a.bin")
        self.session.menu_url(url)
        self.wait_state(url, "failed")
        self.assertIn("classic engine", self.session.companion.find(url).reason)
        self.assertEqual(self.origin.requests, [])
        self.assertEqual(proxy.asked, [])


if __name__ == "__main__":
    unittest.main()
