#!/usr/bin/python3
"""Start-up of the console build on a real kernel and a FAT card, in guest instructions.

    kernel_startup.py KERNEL-FOLDER INITRAMFS PLUGIN PROGRAM OUTPUT

KERNEL-FOLDER holds zImage and versatile-pb.dtb (tools/build-kernel.sh); INITRAMFS is the
machine's file system with the card as a FAT image (tools/make-kernel-machine.sh), whose init
script, told carousel_bench=1, starts Carousel cold (the caches dropped after the mount) and
then warm; PLUGIN is bench/kernel_count.cpp built; PROGRAM is the unstripped
carousel.gpe of the one on the card, whose symbols place the marks: its first instruction, the
walk's start (scanStorage) and the first frame on the screen (the frame loop's next
pollControls, after the first SDL_Flip). The benchmark presses Escape after each first frame;
the system menu it starts ends at once. OUTPUT is a folder for QEMU's files.

Prints one line per start: "cold|warm before-walk K U walk K U" (kernel and user
instructions from the program's start to the walk, and from there to the first frame).
"""
import os
import re
import socket
import struct
import subprocess
import sys
import time

COMMAND_LINE = "console=ttyAMA0 video=320x240M@60 rdinit=/init carousel_bench=1"
WAIT = 1800    # seconds for a start: only a bound (a 5000-file card cold took minutes before)
MARK_BYTES = 16


def symbols(program):
    """The program's function symbols: name to address."""
    found = {}
    listing = subprocess.run(["arm-linux-gnueabi-nm", program], capture_output=True, text=True,
                             check=True).stdout
    for line in listing.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in "tT":
            found.setdefault(parts[2], int(parts[0], 16))
    return found


def code_at(program, address, size):
    """The bytes of a 32-bit little-endian ELF program at a virtual address."""
    with open(program, "rb") as file:
        data = file.read()
    phoff, = struct.unpack_from("<I", data, 28)
    phentsize, phnum = struct.unpack_from("<HH", data, 42)
    for i in range(phnum):
        kind, offset, vaddr, _, filesz = struct.unpack_from("<IIIII", data, phoff + i * phentsize)
        if kind == 1 and vaddr <= address < vaddr + filesz:
            start = offset + address - vaddr
            return data[start:start + size]
    raise ValueError(f"{address:#x} is in no loaded segment of {program}")


def entry(program):
    with open(program, "rb") as file:
        return struct.unpack_from("<I", file.read(28), 24)[0]


def marks(program):
    table = symbols(program)
    points = [("before-walk", entry(program)), ("walk", table["_Z11scanStoragev"]),
              ("frame", table["_Z12pollControlsv"])]
    return ",".join(f"mark={name}:{address:#x}:{code_at(program, address, MARK_BYTES).hex()}"
                    for name, address in points)


def monitor_command(monitor, text):
    monitor.sendall(text.encode() + b"\n")
    reply = b""
    monitor.settimeout(60)
    while not reply.endswith(b"(qemu) "):
        data = monitor.recv(4096)
        if not data:
            raise RuntimeError("QEMU's monitor closed")
        reply += data


def main():
    if len(sys.argv) != 6:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    kernel, initramfs, plugin, program, output = sys.argv[1:]
    os.makedirs(output, exist_ok=True)
    monitor_path = os.path.join(output, "monitor")
    log_path = os.path.join(output, "qemu.log")
    if os.path.exists(monitor_path):
        os.remove(monitor_path)
    command = [
        "qemu-system-arm", "-M", "versatilepb", "-m", "128", "-no-reboot", "-display", "none",
        "-audiodev", "none,id=silent", "-kernel", os.path.join(kernel, "zImage"),
        "-dtb", os.path.join(kernel, "versatile-pb.dtb"), "-initrd", initramfs,
        "-append", COMMAND_LINE, "-plugin", f"{plugin},{marks(program)}",
        "-chardev", f"socket,id=monitor,path={monitor_path},server=on,wait=off",
        "-mon", "chardev=monitor,mode=readline",
        "-serial", f"file:{os.path.join(output, 'console.log')}", "-serial", "null",
    ]
    log = open(log_path, "w")
    machine = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    deadline = time.monotonic() + 30
    while True:
        try:
            monitor = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            monitor.connect(monitor_path)
            break
        except OSError:
            monitor.close()
            if machine.poll() is not None or time.monotonic() > deadline:
                print(f"kernel_startup: QEMU did not start; see {log_path}", file=sys.stderr)
                return 1
            time.sleep(0.1)
    monitor_command(monitor, "")
    windows = {}
    status = 0
    for window, name in ((1, "cold"), (2, "warm")):
        deadline = time.monotonic() + WAIT
        while window not in windows and time.monotonic() < deadline and machine.poll() is None:
            time.sleep(0.5)
            with open(log_path, encoding="latin-1") as file:
                for line in file:
                    match = re.match(r"window (\d+) segment (\S+) kernel (\d+) user (\d+)", line)
                    if match:
                        windows.setdefault(int(match.group(1)), {})[match.group(2)] = (
                            int(match.group(3)), int(match.group(4)))
            # Both segments of the window are written at once.
        if window not in windows:
            print(f"kernel_startup: no {name} start counted; see {output}", file=sys.stderr)
            status = 1
            break
        segments = windows[window]
        print(f"{name} " + " ".join(f"{segment} {kernel_count} {user_count}" for segment,
              (kernel_count, user_count) in segments.items()), flush=True)
        # The first frame is up: Escape hands over to the system menu, which ends at once.
        time.sleep(1)
        monitor_command(monitor, "sendkey esc")
    try:
        machine.wait(120)
    except subprocess.TimeoutExpired:
        machine.kill()
        machine.wait()
    monitor.close()
    return status


sys.exit(main())
