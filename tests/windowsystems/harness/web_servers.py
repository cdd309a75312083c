# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

"""The web servers that the site ships set-ups for (web/nginx.conf,
web/apache.conf, web/Caddyfile), each run from a private folder of its own
on 127.0.0.1 with Debian's set-up of that server around the shipped file,
over plain HTTP on one port and HTTPS on another, with a certificate for
WEB_HOST that the test makes."""

import base64
import hashlib
import os
import re
import signal
import socket
import subprocess

from .program import Failure, _BoundedReader, clean_environment, wait_for

# The name the browser is sent to for a site that is not on localhost;
# chromium maps it to 127.0.0.1 (--host-resolver-rules).
WEB_HOST = "tilebloom.test"


def free_port():
    """A TCP port on 127.0.0.1 that nothing listens on now."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def _run(argv, what, **options):
    options.setdefault("stdin", subprocess.DEVNULL)
    done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60, **options)
    if done.returncode != 0:
        raise Failure("%s failed (status %d): %s"
                      % (what, done.returncode, done.stderr.decode(errors="replace")[-2000:]))
    return done.stdout


class Certificate:
    """A self-signed certificate for WEB_HOST, made with openssl in
    `folder`: `cert` and `key` are its files, `spki` the base64 SHA-256 of
    its public key, which chromium's --ignore-certificate-errors-spki-list
    takes as trusted."""

    def __init__(self, folder):
        self.cert = os.path.join(folder, "tilebloom-test.pem")
        self.key = os.path.join(folder, "tilebloom-test.key")
        _run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
              "-days", "2", "-subj", "/CN=" + WEB_HOST, "-addext", "subjectAltName=DNS:" + WEB_HOST,
              "-keyout", self.key, "-out", self.cert], "openssl req")
        public = _run(["openssl", "x509", "-in", self.cert, "-pubkey", "-noout"], "openssl x509")
        der = _run(["openssl", "pkey", "-pubin", "-outform", "DER"], "openssl pkey", input=public, stdin=None)
        self.spki = base64.b64encode(hashlib.sha256(der).digest()).decode()

    def chromium_flags(self):
        return ["--ignore-certificate-errors-spki-list=" + self.spki,
                "--host-resolver-rules=MAP %s 127.0.0.1" % WEB_HOST]


def substituted(text, replacements, what):
    """`text` with each (pattern, replacement) applied (regular expressions,
    line by line), each of which must match exactly `count` times (1 where
    not given): a set-up file that no longer has a line the test expects
    fails, saying which."""
    for entry in replacements:
        pattern, replacement = entry[:2]
        count = entry[2] if len(entry) > 2 else 1
        text, found = re.subn(pattern, lambda _: replacement, text, flags=re.M)
        if found != count:
            raise Failure("%s: %d lines match %r, expected %d" % (what, found, pattern, count))
    return text


class WebServer:
    """One of the servers, serving `root` through the shipped set-up file
    `shipped` from a private folder in `work`, plain HTTP on `http_port`
    and HTTPS on `https_port` of 127.0.0.1, for as long as the `with`
    block lasts. It runs in a session of its own, all of which is ended on
    leaving."""

    name = None
    # (path, Debian package) of what the server needs.
    needs = ()

    def __init__(self, work, root, shipped, certificate):
        self.folder = os.path.join(work, "server-" + self.name)
        os.mkdir(self.folder)
        self.root = root
        self.shipped = shipped
        self.certificate = certificate
        self.http_port = self.https_port = free_port()
        while self.https_port == self.http_port:
            self.https_port = free_port()
        self.process = None
        self.stderr = None

    def shipped_text(self):
        with open(self.shipped) as file:
            return file.read()

    def url(self, scheme, host):
        return "%s://%s:%d/" % (scheme, host, self.http_port if scheme == "http" else self.https_port)

    def command(self):
        raise NotImplementedError

    def environment(self):
        return clean_environment()

    def logs(self):
        """The end of what the server wrote, for a failure's text."""
        text = ""
        for name in sorted(os.listdir(self.folder)):
            if name.endswith(".log"):
                with open(os.path.join(self.folder, name), "rb") as log:
                    log.seek(max(0, os.path.getsize(log.name) - 1500))
                    text += "\n%s: %s" % (name, log.read().decode(errors="replace"))
        if self.stderr is not None and not self.stderr.is_alive():
            text += "\nstderr: " + bytes(self.stderr.data[-1500:]).decode(errors="replace")
        return text

    def __enter__(self):
        for path, package in self.needs:
            if not os.path.exists(path):
                raise Failure("no %s (install Debian's %s)" % (path, package))
        argv = self.command()
        try:
            self.process = subprocess.Popen(argv, cwd=self.folder, env=self.environment(),
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.PIPE, start_new_session=True)
        except OSError as error:
            raise Failure("cannot start %s: %s" % (argv[0], error))
        self.stderr = _BoundedReader(self.process.stderr)

        def listening():
            if self.process.poll() is not None:
                self.stderr.join(5)
                raise Failure("%s ended at start with status %d:%s"
                              % (self.name, self.process.returncode, self.logs()))
            for port in (self.http_port, self.https_port):
                with socket.socket() as probe:
                    if probe.connect_ex(("127.0.0.1", port)) != 0:
                        return False
            return True
        try:
            wait_for("%s listening on ports %d and %d" % (self.name, self.http_port, self.https_port), 20,
                     listening)
        except Failure:
            self.__exit__()
            raise
        return self

    def _group_alive(self):
        try:
            os.killpg(self.process.pid, 0)
        except ProcessLookupError:
            return False
        return True

    def __exit__(self, *_):
        """SIGTERM to the server's session, SIGKILL to what is left after 10 s."""
        if self.process is None:
            return
        if self.process.poll() is None or self._group_alive():
            try:
                os.killpg(self.process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        try:
            self.process.wait(timeout=10)
            wait_for("the end of %s's processes" % self.name, 10, lambda: not self._group_alive())
        except (subprocess.TimeoutExpired, Failure):
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process.wait(timeout=10)
        self.stderr.join(5)


class Nginx(WebServer):
    """Debian's nginx with its own nginx.conf (the modules it enables,
    brotli_static among them, and its mime.types), the shipped file in
    place of its sites-enabled/, and the server's files in the private
    folder."""

    name = "nginx"
    needs = (("/usr/sbin/nginx", "nginx"), ("/etc/nginx/nginx.conf", "nginx"),
             ("/etc/nginx/modules-enabled/50-mod-http-brotli-static.conf", "libnginx-mod-http-brotli-static"))

    def command(self):
        folder = self.folder
        site = substituted(self.shipped_text(), (
            (r"^\s*listen 80;$", "    listen 127.0.0.1:%d;" % self.http_port),
            (r"^\s*listen 443 ssl;$", "    listen 127.0.0.1:%d ssl;" % self.https_port),
            (r"^\s*listen \[::\]:(80|443 ssl);\n", "", 2),  # IPv6 is not the test's concern
            (r"(?<=server_name )tilebloom\.example\.org;", WEB_HOST + ";"),
            (r"(?<=ssl_certificate )/etc/ssl/certs/tilebloom\.pem;", self.certificate.cert + ";"),
            (r"(?<=ssl_certificate_key )/etc/ssl/private/tilebloom\.key;", self.certificate.key + ";"),
            (r"(?<=root )/var/www/tilebloom;", self.root + ";"),
        ), "web/nginx.conf")
        with open(os.path.join(folder, "tilebloom"), "w") as file:
            file.write(site)
        with open("/etc/nginx/nginx.conf") as file:
            debian = file.read()
        temporary = "".join("\t%s_temp_path %s/%s;\n" % (kind, folder, kind)
                            for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        main = substituted(debian, (
            (r"^worker_processes .*;$", "worker_processes 1;"),
            (r"^pid .*;$", "pid %s/nginx.pid;" % folder),
            (r"^\s*error_log .*;$", "error_log %s/error.log;" % folder),
            (r"^\s*access_log .*;$", "\taccess_log %s/access.log;" % folder),
            # The machine's own additions are not the site's.
            (r"^\s*include /etc/nginx/conf\.d/\*\.conf;$", ""),
            (r"^\s*include /etc/nginx/sites-enabled/\*;$", temporary + "\tinclude %s/tilebloom;" % folder),
        ), "Debian's /etc/nginx/nginx.conf")
        with open(os.path.join(folder, "nginx.conf"), "w") as file:
            file.write(main)
        # Debian's prefix, from which the modules are loaded; every file the
        # server writes is named in the private folder.
        return ["/usr/sbin/nginx", "-p", "/usr/share/nginx/", "-e", os.path.join(folder, "error.log"),
                "-c", os.path.join(folder, "nginx.conf"), "-g", "daemon off;"]


class Apache(WebServer):
    """Debian's apache2 with its own apache2.conf, in a ServerRoot of its
    own: the modules and configuration Debian enables, the modules the
    shipped file needs (a2enmod rewrite ssl), and the shipped file as the
    one site."""

    name = "apache"
    needs = (("/usr/sbin/apache2", "apache2"), ("/etc/apache2/apache2.conf", "apache2"))
    # What `a2enmod rewrite ssl` enables beside Debian's default modules.
    MODULES = ("rewrite.load", "ssl.load", "ssl.conf", "socache_shmcb.load")

    def command(self):
        folder = self.folder
        with open("/etc/apache2/apache2.conf") as file:
            main = file.read()
        with open(os.path.join(folder, "apache2.conf"), "w") as file:
            file.write(main)
        for part, extra in (("mods", self.MODULES), ("conf", ())):
            os.mkdir(os.path.join(folder, part + "-enabled"))
            names = set(os.listdir("/etc/apache2/%s-enabled" % part)) | set(extra)
            for name in sorted(names):
                os.symlink("/etc/apache2/%s-available/%s" % (part, name),
                           os.path.join(folder, part + "-enabled", name))
        with open(os.path.join(folder, "ports.conf"), "w") as file:
            file.write("Listen 127.0.0.1:%d\nListen 127.0.0.1:%d https\n" % (self.http_port, self.https_port))
        site = substituted(self.shipped_text(), (
            (r"(?<=^Define TILEBLOOM_ROOT )/var/www/tilebloom$", self.root),
            (r"(?<=<VirtualHost \*:)80>", "%d>" % self.http_port),
            (r"(?<=<VirtualHost \*:)443>", "%d>" % self.https_port),
            (r"(?<=ServerName )tilebloom\.example\.org$", WEB_HOST, 2),
            (r"(?<=SSLCertificateFile )/etc/ssl/certs/tilebloom\.pem$", self.certificate.cert),
            (r"(?<=SSLCertificateKeyFile )/etc/ssl/private/tilebloom\.key$", self.certificate.key),
        ), "web/apache.conf")
        os.mkdir(os.path.join(folder, "sites-enabled"))
        with open(os.path.join(folder, "sites-enabled", "tilebloom.conf"), "w") as file:
            file.write(site)
        for name in ("run", "lock"):
            os.mkdir(os.path.join(folder, name))
        return ["/usr/sbin/apache2", "-d", folder, "-f", os.path.join(folder, "apache2.conf"), "-DFOREGROUND"]

    def environment(self):
        # What Debian's /etc/apache2/envvars sets, with the private folder's paths.
        folder = self.folder
        return clean_environment(APACHE_RUN_USER="www-data", APACHE_RUN_GROUP="www-data",
                                 APACHE_PID_FILE=os.path.join(folder, "apache2.pid"),
                                 APACHE_RUN_DIR=os.path.join(folder, "run"),
                                 APACHE_LOCK_DIR=os.path.join(folder, "lock"), APACHE_LOG_DIR=folder,
                                 LANG="C")


class Caddy(WebServer):
    """Debian's caddy with the shipped Caddyfile, its site address given
    as the test's plain-HTTP and HTTPS addresses with the test's
    certificate (the shipped file leaves the certificate to Caddy's own
    ACME, and sends plain HTTP to HTTPS), without the admin endpoint, its
    data in the private folder."""

    name = "caddy"
    needs = (("/usr/bin/caddy", "caddy"),)

    def command(self):
        folder = self.folder
        # Caddy takes plain HTTP and HTTPS addresses in blocks of their own.
        blocks = []
        for address, tls in (("http://127.0.0.1:%d, http://%s:%d" % (self.http_port, WEB_HOST, self.http_port), ""),
                             ("https://%s:%d" % (WEB_HOST, self.https_port),
                              "\n\ttls %s %s" % (self.certificate.cert, self.certificate.key))):
            blocks.append(substituted(self.shipped_text(), (
                (r"^tilebloom\.example\.org \{$", address + " {\n\tbind 127.0.0.1" + tls),
                (r"(?<=root \* )/var/www/tilebloom$", self.root),
            ), "web/Caddyfile"))
        with open(os.path.join(folder, "Caddyfile"), "w") as file:
            file.write("{\n\tadmin off\n}\n\n" + "\n".join(blocks))
        return ["/usr/bin/caddy", "run", "--config", os.path.join(folder, "Caddyfile"), "--adapter", "caddyfile"]

    def environment(self):
        return clean_environment(HOME=self.folder, XDG_DATA_HOME=self.folder, XDG_CONFIG_HOME=self.folder)


WEB_SERVERS = {server.name: server for server in (Nginx, Apache, Caddy)}
