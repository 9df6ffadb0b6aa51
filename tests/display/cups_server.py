"""A print system of the test's own: Debian's cupsd in the foreground with a scratch
configuration (its own server root, spool, state, logs and a Unix socket there, nothing
started through systemd), and PDF printers on the cups-pdf backend that write into the
scratch folder. The programs and the lp tools reach it through CUPS_SERVER, which entering
sets in this process's environment (the displays opened afterwards pass it on).

cupsd and the cups-pdf backend need root. The backend reads its settings only from /etc/cups:
each printer's device names a cups-pdf-<name>.conf there, written on entering and removed
on leaving.
"""

import glob
import os
import re
import shutil
import subprocess
import tempfile
import time

import xdisplay
from xdisplay import DisplayTestError, poll

CUPS_PDF_PPD = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"
CUPS_PDF_CONF_DIR = "/etc/cups"
TOOLS = ("cupsd", "lpadmin", "lpstat", "cupsreject", "cupsdisable", "cupsenable", "pdftoppm")


class CupsServer:
    def __init__(self):
        missing = [tool for tool in TOOLS if shutil.which(tool) is None and not os.path.exists("/usr/sbin/" + tool)]
        if missing or not os.path.exists(CUPS_PDF_PPD):
            raise DisplayTestError("missing print system parts (run scripts/install-deps.sh): " +
                                   " ".join(missing or [CUPS_PDF_PPD]))
        self.scratch = None
        self.daemon = None
        self.backend_confs = []
        self.saved_env = {}

    def __enter__(self):
        self.scratch = tempfile.mkdtemp(prefix="display-cups-")
        os.chmod(self.scratch, 0o755)  # the filters run as the user lp
        self.root = self._folder("root")
        self.output = self._folder("pdf")
        for name in ("spool", "spool/tmp", "cache", "state", "log"):
            self._folder(name)
        self.socket = os.path.join(self.scratch, "cups.sock")
        try:
            self._write_configuration()
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _folder(self, name):
        path = os.path.join(self.scratch, name)
        os.makedirs(path, exist_ok=True)
        os.chmod(path, 0o755)
        return path

    def _write_configuration(self):
        with open(os.path.join(self.root, "cupsd.conf"), "w") as conf:
            conf.write(f"Listen {self.socket}\nLogLevel info\nBrowsing No\nWebInterface No\n"
                       "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n")
        s = self.scratch
        with open(os.path.join(self.root, "cups-files.conf"), "w") as conf:
            conf.write(f"ServerRoot {self.root}\nRequestRoot {s}/spool\nTempDir {s}/spool/tmp\n"
                       f"CacheDir {s}/cache\nStateDir {s}/state\nAccessLog {s}/log/access_log\n"
                       f"ErrorLog {s}/log/error_log\nPageLog {s}/log/page_log\nPrintcap {s}/printcap\n"
                       "User lp\nGroup lp\nSystemGroup root\n")

    def _start(self):
        cupsd = shutil.which("cupsd") or "/usr/sbin/cupsd"
        log = open(os.path.join(self.scratch, "log", "cupsd.out"), "ab")
        self.daemon = subprocess.Popen(
            [cupsd, "-f", "-c", os.path.join(self.root, "cupsd.conf"), "-s", os.path.join(self.root, "cups-files.conf")],
            stdout=log, stderr=subprocess.STDOUT, preexec_fn=xdisplay._die_with_parent)
        log.close()
        for key in ("LPDEST", "PRINTER", "CUPS_SERVER", "CUPS_SERVERROOT"):
            self.saved_env[key] = os.environ.pop(key, None)
        os.environ["CUPS_SERVER"] = self.socket
        # The clients' own settings (lpoptions, client.conf) come from the scratch root, not /etc/cups.
        os.environ["CUPS_SERVERROOT"] = self.root

        def running():
            if self.daemon.poll() is not None:
                raise DisplayTestError(f"cupsd ended with {self.daemon.returncode}: {self.log_tail()}")
            return "is running" in self._run(["lpstat", "-r"], check=False)

        poll("cupsd to answer", running, 20)

    def log_tail(self):
        text = ""
        for name in ("cupsd.out", "error_log"):
            try:
                with open(os.path.join(self.scratch, "log", name), errors="replace") as log:
                    text += log.read()[-2000:]
            except FileNotFoundError:
                pass
        return text

    def _run(self, argv, check=True):
        done = subprocess.run(argv, capture_output=True, text=True)
        if check and done.returncode != 0:
            raise DisplayTestError(f"{' '.join(argv)} failed: {done.stderr.strip()}\n{self.log_tail()}")
        return done.stdout

    def ppd_with_margins(self, name, left, bottom, right, top):
        """A copy of the cups-pdf PPD whose printable area leaves these margins (points) on
        every paper size."""
        with open(CUPS_PDF_PPD, encoding="latin-1") as ppd:
            text = ppd.read()

        def narrowed(match):
            llx, lly, urx, ury = (float(v) for v in match.group(2, 3, 4, 5))
            return f'*ImageableArea {match.group(1)}: "{llx + left:g} {lly + bottom:g} {urx - right:g} {ury - top:g}"'

        text = re.sub(r'\*ImageableArea ([^:]+): "([\d.]+) ([\d.]+) ([\d.]+) ([\d.]+)"', narrowed, text)
        text = text.replace("*HWMargins: 0 0 0 0", f"*HWMargins: {left} {bottom} {right} {top}")
        path = os.path.join(self.scratch, name + ".ppd")
        with open(path, "w", encoding="latin-1") as ppd:
            ppd.write(text)
        return path

    def add_pdf_printer(self, name, ppd=CUPS_PDF_PPD):
        """A cups-pdf printer whose PDFs land in output_folder(name)."""
        device = f"display-test-{os.getpid()}-{name}"
        conf = os.path.join(CUPS_PDF_CONF_DIR, f"cups-pdf-{device}.conf")
        folder = self._folder(os.path.join("pdf", name))
        with open(conf, "w") as out:
            out.write(f"Out {folder}\nLabel 2\n")
        self.backend_confs.append(conf)
        self._run(["lpadmin", "-p", name, "-E", "-v", f"cups-pdf:/{device}", "-P", ppd])

    def output_folder(self, name):
        return os.path.join(self.output, name)

    def make_default(self, name):
        self._run(["lpadmin", "-d", name])

    def refuse_jobs(self, name):
        self._run(["cupsreject", name])

    def stop(self, name):
        self._run(["cupsdisable", name])

    def resume(self, name):
        self._run(["cupsenable", name])

    def held_jobs(self, name):
        return [line.split()[0] for line in self._run(["lpstat", "-o", name], check=False).splitlines() if line]

    def wait_pdf(self, name, known, timeout=60):
        """The PDF the printer wrote that is not among the known ones."""
        def new_pdf():
            found = [path for path in glob.glob(os.path.join(self.output_folder(name), "*.pdf")) if path not in known]
            # cups-pdf writes the file in place; it is done once the size stays put.
            if found and os.path.getsize(found[0]) > 0:
                size = os.path.getsize(found[0])
                time.sleep(0.5)
                if os.path.getsize(found[0]) == size:
                    return found[0]
            return None

        try:
            return poll(f"a PDF from the printer {name}", new_pdf, timeout, 0.3)
        except DisplayTestError as error:
            raise DisplayTestError(f"{error}\n{self._run(['lpstat', '-W', 'all', '-o'], check=False)}{self.log_tail()}")

    def pdfs(self, name):
        return glob.glob(os.path.join(self.output_folder(name), "*.pdf"))

    def __exit__(self, kind, value, trace):
        if self.daemon and self.daemon.poll() is None:
            self.daemon.terminate()
            try:
                self.daemon.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.daemon.kill()
                self.daemon.wait()
        for conf in self.backend_confs:
            try:
                os.remove(conf)
            except FileNotFoundError:
                pass
        for key, value in self.saved_env.items():
            os.environ.pop(key, None)
            if value is not None:
                os.environ[key] = value
        if kind is not None:
            print(self.log_tail())
        shutil.rmtree(self.scratch, ignore_errors=True)
        return False
