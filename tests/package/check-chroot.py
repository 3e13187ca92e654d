#!/usr/bin/env python3
"""The cases that replace a file in a mount namespace of their own, run in a chroot made
of this machine's own folders. Where the chroot's / is no mount point (as in the chroots
of sbuild and schroot) each must skip and say so; where it is one, each must run in full,
and what it replaces must stay inside the chroot. The machine's /etc/localtime must be
as it was.

    check-chroot.py CTEST BUILD_DIR SOURCE_DIR
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

# The ctest test, and the QtTest case of it to run (None: the whole test, a script).
CASES = [
    ("tst_zonefollow", "systemZoneReplaced"),
    ("tst_placezone", "ownZone"),
    ("tst_e2e_view", "followsReplacedSystemZone"),
    ("package_start", None),
]
# What a skip says where / is no mount point: unshare's words, or the suite's own.
NO_MOUNT_POINT = re.compile(r"propagation|no mount point")
SKIPPED = 77


def run_cases(tests):
    """Runs each case here; a list of (case, outcome, what it said)."""
    results = []
    for name, case in CASES:
        test = tests[name]
        env = dict(os.environ)
        for pair in test["environment"]:
            key, _, value = pair.partition("=")
            env[key] = value
        command = test["command"] + ([case] if case else [])
        try:
            done = subprocess.run(command, env=env, cwd=test["cwd"], stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, timeout=240)
            out = done.stdout.decode(errors="replace")
        except subprocess.TimeoutExpired:
            results.append((name, "timeout", ""))
            continue
        label = case or name
        if case:
            passed = re.search(r"^PASS   : \w+::%s\(" % case, out, re.M)
            skipped = re.search(r"^SKIP   : \w+::%s\(\) (.*)" % case, out, re.M)
            outcome = ("pass" if passed and done.returncode == 0 else
                       "skip" if skipped and done.returncode == 0 else "fail")
            said = skipped.group(1) if outcome == "skip" else out[-3000:]
        else:
            outcome = {0: "pass", SKIPPED: "skip"}.get(done.returncode, "fail")
            said = out.strip().splitlines()[-1] if outcome == "skip" and out.strip() else out[-3000:]
        results.append((label, outcome, said))
    return results


def inside(mode, root, folders, tests_file):
    """In a mount namespace of its own: lays out the chroot, enters it, runs the cases."""
    def mount(*args):
        subprocess.run(["mount", *args], check=True)
    os.makedirs(root, exist_ok=True)
    if mode == "mounted":
        mount("--bind", root, root)
    for name in ("bin", "sbin", "lib", "lib32", "lib64", "libx32"):
        path = "/" + name
        if os.path.islink(path):
            os.symlink(os.readlink(path), root + path)
        elif os.path.isdir(path):
            os.makedirs(root + path)
            mount("--bind", path, root + path)
    for path in ("/usr", "/etc", "/var", "/tmp", "/root", "/dev", "/proc", "/sys", *folders):
        if os.path.isdir(path):
            os.makedirs(root + path, exist_ok=True)
            # The kernel's folders with what is mounted below them; /tmp alone, since the
            # chroot itself lies in it.
            mount("--rbind" if path in ("/dev", "/proc", "/sys") else "--bind", path, root + path)
    with open(tests_file) as f:
        tests = json.load(f)
    os.chroot(root)
    os.chdir("/")
    json.dump(run_cases(tests), sys.stdout)


def main():
    if sys.argv[1] == "inside":
        inside(sys.argv[2], sys.argv[3], sys.argv[5:], sys.argv[4])
        return 0
    ctest, build, source = sys.argv[1:4]
    if os.geteuid() != 0:
        print("making a chroot needs root: skipped")
        return SKIPPED
    probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "true"],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if probe.returncode != 0:
        print("no mount namespace here to make a chroot in: %s: skipped"
              % probe.stdout.decode(errors="replace").strip())
        return SKIPPED
    listing = json.loads(subprocess.run(
        [ctest, "--test-dir", build, "--show-only=json-v1", "-R",
         "^(%s)$" % "|".join(name for name, _ in CASES)],
        stdout=subprocess.PIPE, check=True).stdout)
    tests = {}
    for t in listing["tests"]:
        props = {p["name"]: p["value"] for p in t.get("properties", [])}
        tests[t["name"]] = {"command": t["command"], "environment": props.get("ENVIRONMENT", []),
                            "cwd": props.get("WORKING_DIRECTORY", build)}
    missing = [name for name, _ in CASES if name not in tests]
    if missing:
        print("FAIL: no such tests: " + " ".join(missing))
        return 1
    with open("/etc/localtime", "rb") as f:
        localtime = f.read()
    failures = []
    scratch = tempfile.mkdtemp(prefix="vintora-chroot-")
    try:
        tests_file = os.path.join(scratch, "tests.json")
        with open(tests_file, "w") as f:
            json.dump(tests, f)
        for mode in ("plain", "mounted"):
            root = os.path.join(scratch, mode)
            done = subprocess.run(
                ["unshare", "--mount", "--propagation", "private", sys.executable,
                 os.path.abspath(__file__), "inside", mode, root, tests_file, build, source],
                stdout=subprocess.PIPE)
            if done.returncode != 0:
                failures.append("the %s chroot could not be made" % mode)
                continue
            for label, outcome, said in json.loads(done.stdout):
                print("%s chroot: %s: %s%s" % (mode, label, outcome,
                                               ": " + said if outcome == "skip" else ""))
                if mode == "plain" and not (outcome == "skip" and NO_MOUNT_POINT.search(said)):
                    failures.append("where / is no mount point, %s did not skip saying so (%s):\n%s"
                                    % (label, outcome, said))
                if mode == "mounted" and outcome != "pass":
                    failures.append("in a chroot whose / is a mount point, %s did not pass (%s):\n%s"
                                    % (label, outcome, said))
    finally:
        # The chroots' mounts were their namespaces' own: here their folders are empty. One
        # that is not would lead a removal into the machine's own folders.
        mounted = [os.path.join(d, f) for d, dirs, _ in os.walk(scratch) for f in dirs
                   if os.path.ismount(os.path.join(d, f))]
        if mounted:
            failures.append("mounts left outside the chroots' namespaces: " + " ".join(mounted))
        else:
            shutil.rmtree(scratch)
    with open("/etc/localtime", "rb") as f:
        if f.read() != localtime:
            failures.append("the machine's /etc/localtime changed")
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
