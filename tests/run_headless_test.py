#!/usr/bin/env python3
"""The run script without a display: only the user who started it gets in.

Runs scripts/run.sh with a stand-in program that writes where it was started (display, cookie file,
its pid) and then waits, and checks from outside, as another local user would try: the VNC port
asks for VNC authentication (never "None") and takes only the right password, an X client without
the cookie is refused, the files are readable by the user alone, and everything is gone once the
program ends on its own or the script gets Ctrl+C (SIGINT) or SIGTERM. Killed outright (SIGKILL), the
script takes the X server, the VNC server and the program with it, and the next run removes the
folder it left (but not a live run's, nor another user's). Bad VNC ports and loose password files
are refused before anything starts.

usage: run_headless_test.py <path of scripts/run.sh>
"""
import os
import pty
import re
import select
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time

RUN_SCRIPT = os.path.abspath(sys.argv[1])
HANG_GUARD = 30  # seconds; only a guard against a hang, never a measure of speed

# The stand-in program: records where it runs, then waits until the test writes a line into its
# fifo (and exits with the status written) or until it is killed.
STAND_IN = r'''
printf '%s\n%s\n%s\n' "$DISPLAY" "$XAUTHORITY" "$$" >"$1.tmp" && mv "$1.tmp" "$1"
read -r status <"$2"
exit "$status"
'''

checks = []


def check(condition, what):
    checks.append((bool(condition), what))
    print(("ok    " if condition else "FAIL  ") + what, flush=True)
    return bool(condition)


RESERVED_PORTS = []  # sockets bound for the whole test, never listening


def free_port():
    """A loopback port that no other program is given while this test runs: bound with
    SO_REUSEADDR and never listening, so the kernel hands it to no one else, yet x11vnc (which sets
    SO_REUSEADDR too) can take it."""
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
    RESERVED_PORTS.append(s)
    return s.getsockname()[1]


RUN_TMPDIR = None  # where the script makes its run folder, so that leftovers can be found


def environment(port, **extra):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_RUNTIME_DIR", "VNC_PASSWORD_FILE")}
    env["TMPDIR"] = RUN_TMPDIR
    env["VNC_PORT"] = str(port)
    env.update(extra)
    return env


def wait_for(predicate, timeout=HANG_GUARD):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


def pid_alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True


# --- VNC authentication (RFB 3.8): DES of the server's challenge keyed by the password ---------------

def des_response(password, challenge):
    # VNC's DES key is the password, zero-padded to 8 bytes, with each byte's bits reversed.
    key = bytes(int(f"{b:08b}"[::-1], 2) for b in password.encode()[:8].ljust(8, b"\0"))
    out = subprocess.run(
        ["openssl", "enc", "-provider", "legacy", "-provider", "default", "-des-ecb", "-nopad",
         "-K", key.hex()], input=challenge, capture_output=True, check=True)
    return out.stdout


def read_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise ConnectionError("closed after %d of %d bytes" % (len(data), n))
        data += chunk
    return data


def rfb_security_types(sock):
    version = read_exact(sock, 12)
    if not version.startswith(b"RFB "):
        raise ConnectionError("not an RFB server: %r" % version)
    sock.sendall(b"RFB 003.008\n")
    count = read_exact(sock, 1)[0]
    if count == 0:
        raise ConnectionError("server refused the handshake")
    return list(read_exact(sock, count))


def rfb_login(port, password):
    """Security types offered, and whether VNC authentication with this password succeeded."""
    with socket.create_connection(("127.0.0.1", port), timeout=HANG_GUARD) as sock:
        types = rfb_security_types(sock)
        if 2 not in types or password is None:
            return types, None
        sock.sendall(bytes([2]))
        challenge = read_exact(sock, 16)
        sock.sendall(des_response(password, challenge))
        result = int.from_bytes(read_exact(sock, 4), "big")
        return types, result == 0


def refused(host, port):
    try:
        with socket.create_connection((host, port), timeout=5):
            return False
    except OSError:
        return True


def x_client_works(display, xauthority):
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    env["XAUTHORITY"] = xauthority
    r = subprocess.run(["xdpyinfo", "-display", display], env=env, capture_output=True, timeout=HANG_GUARD)
    return r.returncode == 0


# --- one run of the script ------------------------------------------------------------------------

class Run:
    def __init__(self, workdir, port, env, with_terminal):
        self.port = port
        self.state = os.path.join(workdir, "state")
        self.fifo = os.path.join(workdir, "release")
        for leftover in (self.state, self.fifo):
            if os.path.exists(leftover):
                os.unlink(leftover)
        os.mkfifo(self.fifo)
        argv = ["bash", RUN_SCRIPT, "sh", "-c", STAND_IN, "stand-in", self.state, self.fifo]
        # A session of its own: no controlling terminal but the one given here, if any.
        if with_terminal:
            self.master, slave = pty.openpty()
            self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=slave,
                                         stderr=slave, start_new_session=True)
            os.close(slave)
        else:
            self.master = None
            self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                         stderr=subprocess.STDOUT, start_new_session=True)
        self.output = b""
        self.closed = False

    def pump(self):
        if self.closed:
            return
        source = self.master if self.master is not None else self.proc.stdout.fileno()
        while select.select([source], [], [], 0)[0]:
            try:
                chunk = os.read(source, 4096)
            except OSError:  # the terminal's other side is gone
                return
            if not chunk:
                return
            self.output += chunk

    def text(self):
        self.pump()
        return self.output.decode(errors="replace")

    def started(self):
        def ready():
            self.pump()
            return os.path.exists(self.state) or self.proc.poll() is not None
        wait_for(ready)
        if not os.path.exists(self.state):
            return None
        with open(self.state) as f:
            display, xauthority, pid = f.read().split("\n")[:3]
        return display, xauthority, int(pid)

    def release(self, status):
        with open(self.fifo, "w") as f:
            f.write("%d\n" % status)

    def finish(self):
        try:
            self.proc.wait(timeout=HANG_GUARD)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        time.sleep(0.1)
        self.pump()
        if self.master is not None:
            os.close(self.master)
        else:
            self.proc.stdout.close()
        self.closed = True
        return self.proc.returncode


def check_protected_while_running(run, started, password):
    display, xauthority, _ = started
    rundir = os.path.dirname(xauthority)
    check(stat.S_IMODE(os.stat(rundir).st_mode) == 0o700, "the run's folder is mode 0700")
    files = sorted(os.listdir(rundir))
    check("Xauthority" in files, "the cookie is in a file of the run's folder")
    modes = {name: stat.S_IMODE(os.stat(os.path.join(rundir, name)).st_mode) for name in files}
    check(all(mode == 0o600 for mode in modes.values()),
          "every file of the run is mode 0600: %s" % {n: oct(m) for n, m in modes.items()})
    check(not x_client_works(display, "/dev/null"), "an X client without the cookie is refused")
    check(x_client_works(display, xauthority), "an X client with the cookie is let in")
    types, wrong = rfb_login(run.port, "wrong123")
    check(types == [2], "the VNC port offers VNC authentication (2) only, not None (1): %s" % types)
    check(wrong is False, "the VNC port refuses a wrong password")
    if password is not None:
        _, right = rfb_login(run.port, password)
        check(right is True, "the VNC port takes the run's password")
    check(refused("127.0.1.1", run.port), "the VNC port is bound to 127.0.0.1 only")
    return display, rundir


def check_all_gone(started, rundir, display, port, xvfb):
    _, _, program_pid = started
    check(not os.path.exists(rundir), "the run's folder (cookie, password file) is removed")
    number = display.lstrip(":")
    check(not os.path.exists("/tmp/.X11-unix/X" + number), "the display's socket is removed")
    check(wait_for(lambda: not pid_alive(xvfb), 5), "the X server has ended")
    check(not pid_alive(program_pid), "the program has ended")
    check(refused("127.0.0.1", port), "nothing listens on the VNC port")


def xvfb_pid(xauthority, display):
    """The X server's pid, as the run's folder (the cookie's) records it with its display."""
    with open(os.path.join(os.path.dirname(xauthority), "display")) as f:
        number, pid = f.read().split()
    check(":" + number == display, "the run's folder names the program's display")
    return int(pid)


def start(workdir, port, env, with_terminal):
    """A run whose program has started and whose connect lines are out, or (run, None)."""
    run = Run(workdir, port, env, with_terminal)
    started = run.started()
    if not check(started is not None, "the program starts under the run script"):
        if run.proc.poll() is None:
            os.kill(run.proc.pid, signal.SIGTERM)
        run.finish()
        print(run.text())
        return run, None
    wait_for(lambda: "Connect:" in run.text())
    return run, started


def case_generated_password_ended_by(workdir, signal_number, status_expected):
    name = signal.Signals(signal_number).name
    print("-- fresh password on a terminal, ended by %s" % name)
    port = free_port()
    run, started = start(workdir, port, environment(port), with_terminal=True)
    if not started:
        return
    shown = re.findall(r"VNC password for this run: (\S+)", run.text())
    check(len(shown) == 1, "the password is shown once")
    password = shown[0] if shown else None
    check("vncviewer 127.0.0.1:%d" % port in run.text(), "the viewer command is shown")
    display, rundir = check_protected_while_running(run, started, password)
    if password:
        stored = [n for n in os.listdir(rundir) if password.encode() in open(os.path.join(rundir, n), "rb").read()]
        check(not stored, "the password is in no file of the run in the clear: %s" % stored)
    xvfb = xvfb_pid(started[1], display)
    os.kill(run.proc.pid, signal_number)
    status = run.finish()
    check(status == status_expected, "the script ends on %s with status %d (got %s)" % (name, status_expected, status))
    check_all_gone(started, rundir, display, port, xvfb)


def stored_password_file(workdir):
    """A password file of this user, mode 600, and a symbolic link to it."""
    password_file = os.path.join(workdir, "vncpasswd")
    if not os.path.exists(password_file):
        subprocess.run(["x11vnc", "-storepasswd", password_file], input=b"given12\ngiven12\ny\n",
                       capture_output=True, timeout=HANG_GUARD)
        os.chmod(password_file, 0o600)
        os.symlink(password_file, password_file + ".link")
    return password_file, password_file + ".link"


def case_password_file_program_exits(workdir):
    print("-- VNC_PASSWORD_FILE through a symbolic link, no terminal, the program ends on its own")
    port = free_port()
    password_file, link = stored_password_file(workdir)
    run, started = start(workdir, port, environment(port, VNC_PASSWORD_FILE=link), with_terminal=False)
    if not started:
        return
    check("password for this run" not in run.text(), "no password is made or shown")
    display, rundir = check_protected_while_running(run, started, "given12")
    xvfb = xvfb_pid(started[1], display)
    run.release(3)
    status = run.finish()
    check(status == 3, "the script ends with the program's status (got %s)" % status)
    check_all_gone(started, rundir, display, port, xvfb)
    check(os.path.exists(password_file), "the user's own password file is kept")


def run_folders():
    return set(os.listdir(RUN_TMPDIR))


def session_members(session):
    """Pids of the processes in a session: the run script's session holds all it started."""
    members = []
    for entry in os.listdir("/proc"):
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (OSError, ValueError):
            continue
        if fields[0] != "Z" and int(fields[3]) == session:
            members.append(int(entry))
    return members


def end_survivors(run):
    """Ends what a failed run left running, so that one failure does not spoil the next checks:
    SIGTERM first, on which Xvfb removes its socket."""
    for number in (signal.SIGTERM, signal.SIGKILL):
        for survivor in session_members(run.proc.pid):
            os.kill(survivor, number)
        if wait_for(lambda: not session_members(run.proc.pid), 3):
            return


def started_at(pid):
    """A process's start time since boot, as the run script records it with the pid."""
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[19]


def plant_run_folder(name, owner_pid, started, uid=None):
    """A run folder as a run's script leaves it: its pid and start time in "owner"."""
    path = os.path.join(RUN_TMPDIR, name)
    os.mkdir(path, 0o700)
    with open(os.path.join(path, "owner"), "w") as f:
        f.write("%d %s\n" % (owner_pid, started))
    if uid is not None:
        os.chown(os.path.join(path, "owner"), uid, -1)
        os.chown(path, uid, -1)
    return name


def case_killed_outright(workdir):
    print("-- the script killed outright (SIGKILL); the next run clears what it left")
    port = free_port()
    password_file, _ = stored_password_file(workdir)
    before = run_folders()
    run, started = start(workdir, port, environment(port, VNC_PASSWORD_FILE=password_file), with_terminal=False)
    if not started:
        return
    display, xauthority, program_pid = started
    xvfb = xvfb_pid(xauthority, display)
    os.kill(run.proc.pid, signal.SIGKILL)
    run.finish()
    check(wait_for(lambda: not pid_alive(program_pid), 10), "the program ends with the killed script")
    check(wait_for(lambda: not pid_alive(xvfb), 10), "the X server ends with the killed script")
    check(wait_for(lambda: refused("127.0.0.1", port), 10), "the VNC server ends with the killed script")
    number = display.lstrip(":")
    check(wait_for(lambda: not session_members(run.proc.pid), 10),
          "nothing the script started lives on: %s" % session_members(run.proc.pid))
    end_survivors(run)
    check(wait_for(lambda: not os.path.exists("/tmp/.X11-unix/X" + number), 10), "the display's socket is removed")
    left = run_folders() - before
    check(left == {os.path.basename(os.path.dirname(xauthority))}, "the killed run left its folder: %s" % left)

    # A live run's folder (this test's own pid) and, as root, another user's dead run: both stay.
    keep = {plant_run_folder("qdm2600-run.live", os.getpid(), started_at(os.getpid()))}
    if os.getuid() == 0:
        keep.add(plant_run_folder("qdm2600-run.other", run.proc.pid, "1", uid=65534))
    next_run = Run(workdir, port, environment(port, VNC_PASSWORD_FILE=os.path.join(workdir, "missing")),
                   with_terminal=False)
    next_run.finish()
    check(not (left & run_folders()), "the next run removes the dead run's folder")
    check(keep <= run_folders(), "the next run keeps a live run's folder and another user's: %s" % keep)
    for name in keep:
        subprocess.run(["rm", "-rf", "--", os.path.join(RUN_TMPDIR, name)], check=True)


def case_refusals(workdir):
    print("-- refusals before anything is served")
    port = free_port()
    loose = os.path.join(workdir, "loose")
    with open(loose, "wb") as f:
        f.write(b"12345678")
    os.chmod(loose, 0o644)
    loose_link = loose + ".link"
    os.symlink(loose, loose_link)
    for env, expected, what in (
            (environment(port, VNC_PASSWORD_FILE=loose), "chmod 600", "a password file others can read"),
            (environment(port, VNC_PASSWORD_FILE=loose_link), "chmod 600",
             "a symbolic link to a password file others can read"),
            (environment(port, VNC_PASSWORD_FILE=os.path.join(workdir, "missing")), "cannot read",
             "a missing password file"),
            (environment(port), "No terminal", "no terminal to show a fresh password on")):
        run = Run(workdir, port, env, with_terminal=False)
        status = run.finish()
        end_survivors(run)
        text = run.text()
        check(status == 1 and expected in text, "%s: refused with a clear message (%s: %r)"
              % (what, status, text.strip().splitlines()[-1:] if text.strip() else ""))
        check(not os.path.exists(run.state), "%s: the program is not started" % what)
        check(refused("127.0.0.1", port), "%s: nothing listens on the VNC port" % what)
    good_file, _ = stored_password_file(workdir)
    for bad_port in ("0", "65536", "99999", "-1", "59OO", "1e3", "0x1700", "05900", "1234567"):
        run = Run(workdir, bad_port, environment(bad_port, VNC_PASSWORD_FILE=good_file), with_terminal=False)
        status = run.finish()
        end_survivors(run)
        text = run.text()
        check(status == 2 and "VNC_PORT must be a port number from 1 to 65535" in text and "No display" not in text,
              "VNC_PORT=%s: refused before anything starts (%s: %r)" % (bad_port, status, text.strip()))


def main():
    global RUN_TMPDIR
    with tempfile.TemporaryDirectory() as workdir:
        RUN_TMPDIR = os.path.join(workdir, "tmp")
        os.mkdir(RUN_TMPDIR)
        case_generated_password_ended_by(workdir, signal.SIGINT, 130)  # Ctrl+C
        case_generated_password_ended_by(workdir, signal.SIGTERM, 143)
        case_password_file_program_exits(workdir)
        case_killed_outright(workdir)
        case_refusals(workdir)
        left = os.listdir(RUN_TMPDIR)
        check(not left, "no run folder is left behind: %s" % left)
    failed = [what for ok, what in checks if not ok]
    print("headless run: %d checks, %d passed, %d failed%s" % (
        len(checks), len(checks) - len(failed), len(failed), "" if not failed else ": " + "; ".join(failed)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
