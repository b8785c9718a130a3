#!/usr/bin/env python3
"""Wake-ups of the whole client at rest, per named thread.

Starts the simulated fleet (wqsim with the fleet file) and the client against
it as scripts/run does (the settings scripts/demo-settings writes,
--demo-fleet on, the fleet's cameras in the local device list), each screen
in a home folder of its own, lets it settle, then reads every thread's
context switches from /proc/PID/task/*/status at the start and the end of
the measured seconds (and every 0.1 s between, for threads that begin and end
meanwhile). A voluntary switch is a sleep of the thread, so their count per
second is how often the thread wakes; involuntary switches (the scheduler
taking the core away) are shown beside them.

Screens:
  login        the first start: no account, so the login screen.
And, with the first-use guides already seen, screens reached by clicks
(xdotool), each followed by the same time to settle:
  device-list  "Try it without an account" on the login screen: the main tab
               screen with the device list of the fleet's cameras;
and from there one click on a tab of the main tab screen:
  playback     the recordings tab (its search form);
  config       the device settings tab (its device picker);
  more         the More tab;
or back on the device list after a live view:
  after-live   the first camera's row clicked (its live view, left to play
               for the settling time), then Escape (the live view asks
               whether to stop) and Return (yes): the device list again,
               which should rest as it did before the live view.

  idle_wakeups.py CLIENT WQSIM FLEET_JSON DEMO_SETTINGS MEDIA_DIR WORK_DIR
                  [--seconds N] [--settle N]
                  [--screens login,device-list,playback,config,more,after-live]
"""
import argparse
import os
import signal
import subprocess
import sys
import time


def read_switches(pid):
    """{tid: (name, voluntary, involuntary)} of every thread alive now."""
    out = {}
    base = f"/proc/{pid}/task"
    for tid in os.listdir(base):
        try:
            with open(f"{base}/{tid}/comm") as f:
                name = f.read().strip()
            vol = invol = 0
            with open(f"{base}/{tid}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        vol = int(line.split()[1])
                    elif line.startswith("nonvoluntary_ctxt_switches:"):
                        invol = int(line.split()[1])
            out[tid] = (name, vol, invol)
        except (FileNotFoundError, ProcessLookupError):
            pass  # the thread ended between the listing and the read
    return out


def measure(pid, seconds):
    """Per thread name: [threads, voluntary/s, involuntary/s]; plus the
    threads that began or ended within the window. The threads are read
    every 0.1 s, so that one that begins and ends within the window (a
    worker the client starts for a task and that ends when idle) counts
    with what it did until its last reading."""
    first = read_switches(pid)
    seen = dict(first)  # tid: the last reading of a thread seen alive
    t0 = time.monotonic()
    while time.monotonic() - t0 < seconds:
        time.sleep(0.1)
        seen.update(read_switches(pid))
    elapsed = time.monotonic() - t0
    last = read_switches(pid)
    seen.update(last)
    by_name = {}
    if os.environ.get("WQ_IDLE_PER_THREAD"):  # for a closer look: every thread by its id
        for tid, (name, vol, invol) in sorted(seen.items(), key=lambda kv: int(kv[0])):
            _, vol0, invol0 = first.get(tid, (name, 0, 0))
            print(f"   {tid:>8} {name:<16} {(vol - vol0) / elapsed:8.2f} {(invol - invol0) / elapsed:8.2f}"
                  + ("" if tid in last else " (ended)"))
    for tid, (name, vol, invol) in seen.items():
        _, vol0, invol0 = first.get(tid, (name, 0, 0))  # a thread born meanwhile counts from 0
        row = by_name.setdefault(name, [0, 0.0, 0.0])
        row[0] += 1
        row[1] += (vol - vol0) / elapsed
        row[2] += (invol - invol0) / elapsed
    born = len(set(seen) - set(first))
    ended = len(set(seen) - set(last))
    return by_name, born, ended


# The main tab screen's tabs, left to right, and where each is.
TABS = {"device-list": 0, "playback": 1, "config": 2, "more": 3}
TAB_COUNT = 4
# Screens reached from the device list by other steps.
FROM_LIST = {"after-live"}


def write_device_list_defaults(config_dir):
    # The keys the client itself writes: the first-use guides and zone pop-up
    # of version 1.0 already shown.
    os.makedirs(config_dir, mode=0o700, exist_ok=True)
    with open(os.path.join(config_dir, "wqclient.conf"), "w") as f:
        f.write("[General]\ndevlist1.0=true\ntabsetting1.0=true\ntabplayback1.0=true\n")


def client_window(pid, wait=30):
    """(window, width, height) of the client's top-level window (the
    largest one of its process), or None when it has shown none within
    `wait` seconds (a loaded machine starts it slowly)."""
    deadline = time.monotonic() + wait
    while True:
        found = shown_window(pid)
        if found is not None or time.monotonic() >= deadline:
            return found
        time.sleep(0.5)


def shown_window(pid):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                           capture_output=True, text=True).stdout.split()
    best = None
    for window in found:
        shape = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                               capture_output=True, text=True).stdout
        values = dict(line.split("=", 1) for line in shape.split() if "=" in line)
        area = int(values.get("WIDTH", 0)) * int(values.get("HEIGHT", 0))
        if best is None or area > best[0]:
            best = (area, window, int(values["WIDTH"]), int(values["HEIGHT"]))
    return best[1:] if best else None


def click(pid, where):
    """Clicks at where(width, height) -> (x, y) in the client's window."""
    found = client_window(pid)
    if found is None:
        return False
    window, width, height = found
    x, y = where(width, height)
    subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1"], check=True)
    # The pointer leaves the window, so that nothing hovers while measured.
    subprocess.run(["xdotool", "mousemove", "--window", window, str(width + 50), "0"], check=True)
    return True


def press(pid, key):
    """A key to the client's window, given the keyboard first."""
    found = client_window(pid)
    if found is None:
        return False
    subprocess.run(["xdotool", "windowfocus", "--sync", found[0]], check=True)
    subprocess.run(["xdotool", "key", key], check=True)
    return True


def run_screen(screen, args, settings, work):
    home = os.path.join(work, f"home-{screen}")
    data = os.path.join(home, "data")
    os.makedirs(data, mode=0o700, exist_ok=True)
    if screen in TABS or screen in FROM_LIST:
        # --demo-fleet keeps the demo's settings in <data>/wqclient/demo/config/wqclient.
        write_device_list_defaults(os.path.join(data, "wqclient", "demo", "config", "wqclient"))
    env = dict(os.environ)
    env.update({
        "HOME": home,
        "XDG_DATA_HOME": data,
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_CACHE_HOME": os.path.join(home, "cache"),
        "QT_QPA_PLATFORM": "xcb",
        "WQ_LOOPBACK_ONLY": "1",
    })
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)  # the keychain in a private file
    client = subprocess.Popen(
        [args.client, "--settings", settings, "--demo-fleet", "on", "--demo-devices", args.fleet,
         "--language", "en", "--screenshot", os.path.join(work, f"{screen}.png")],
        env=env, stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, f"client-{screen}.log"), "w"))
    # "Try it without an account" (the login screen's last line, 470 of its
    # 568 points), then the tab: the tab bar is the window's bottom row, a
    # tab's middle 20 px up.
    # Each step, then the settling time (a short pause after a key that
    # only brings up a question).
    steps = []
    if screen in TABS or screen in FROM_LIST:
        steps.append(("click", lambda w, h: (w // 2, h * 470 // 568), args.settle))
    if TABS.get(screen, 0) > 0:
        steps.append(("click", lambda w, h: (w * (2 * TABS[screen] + 1) // (2 * TAB_COUNT), h - 20), args.settle))
    if screen == "after-live":
        # The first row's upper part (under the 64-point title bar): its
        # live view.
        steps.append(("click", lambda w, h: (w // 2, h * 84 // 568), args.settle))
        steps.append(("key", "Escape", 2))
        steps.append(("key", "Return", args.settle))
    try:
        time.sleep(args.settle)
        for kind, what, pause in steps:
            if client.poll() is not None:
                break
            done = click(client.pid, what) if kind == "click" else press(client.pid, what)
            if not done:
                print(f"{screen}: no window of the client's to click", file=sys.stderr)
                return False
            time.sleep(pause)
        if steps:
            # What was measured, to look at: the whole display.
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-i", os.environ.get("DISPLAY", ":0"),
                            "-frames:v", "1", os.path.join(work, f"{screen}-shown.png")])
        if client.poll() is not None:
            print(f"{screen}: the client ended early ({client.returncode}); see {work}/client-{screen}.log",
                  file=sys.stderr)
            return False
        by_name, born, ended = measure(client.pid, args.seconds)
    finally:
        client.send_signal(signal.SIGTERM)
        try:
            client.wait(timeout=20)
        except subprocess.TimeoutExpired:
            client.kill()
            client.wait()
    total_v = sum(r[1] for r in by_name.values())
    total_i = sum(r[2] for r in by_name.values())
    threads = sum(r[0] for r in by_name.values())
    print(f"-- {screen}: {threads} threads, {total_v:.1f} wake-ups/s (voluntary switches), "
          f"{total_i:.1f} involuntary/s; threads begun {born}, ended {ended} in {args.seconds} s")
    print(f"   {'thread':<16} {'n':>3} {'wake-ups/s':>11} {'involuntary/s':>14}")
    for name, (n, v, i) in sorted(by_name.items(), key=lambda kv: (-kv[1][1], kv[0])):
        if v >= 0.05 or i >= 0.05:
            print(f"   {name:<16} {n:>3} {v:>11.2f} {i:>14.2f}")
    quiet = sorted(name for name, (n, v, i) in by_name.items() if v < 0.05 and i < 0.05)
    if quiet:
        print(f"   asleep throughout: {', '.join(quiet)}")
    return True


def main():
    p = argparse.ArgumentParser()
    p.add_argument("client")
    p.add_argument("wqsim")
    p.add_argument("fleet")
    p.add_argument("demo_settings")
    p.add_argument("media")
    p.add_argument("work")
    p.add_argument("--seconds", type=float, default=10)
    p.add_argument("--settle", type=float, default=12)
    p.add_argument("--screens", default="login,device-list,playback,config,more,after-live")
    args = p.parse_args()
    os.makedirs(args.work, mode=0o700, exist_ok=True)

    peers = os.path.join(args.work, "fleet.txt")
    env = dict(os.environ, WQSIM_MEDIA_DIR=args.media, WQSIM_MAILBOX=os.path.join(args.work, "mailbox"))
    fleet = subprocess.Popen([args.wqsim, args.fleet], env=env, stdout=open(peers, "w"),
                             stderr=open(os.path.join(args.work, "wqsim.log"), "w"))
    try:
        for _ in range(300):
            with open(peers) as f:
                if "ready" in f.read().split("\n"):
                    break
            if fleet.poll() is not None:
                break
            time.sleep(0.1)
        else:
            print("the simulated fleet did not start", file=sys.stderr)
            return 1
        settings = os.path.join(args.work, "demo-settings.json")
        with open(settings, "w") as f:
            subprocess.run(["bash", args.demo_settings, peers], stdout=f, check=True)
        ok = True
        for screen in args.screens.split(","):
            ok = run_screen(screen, args, settings, args.work) and ok
        return 0 if ok else 1
    finally:
        fleet.terminate()
        fleet.wait()


if __name__ == "__main__":
    sys.exit(main())
