#!/usr/bin/python3
"""Checks that a program can run on the GP2X: its kernel (Linux 2.4) runs only old-ABI ARM
programs, its ARM920T is an ARMv4T, and nothing but the program itself is there.

    console-check.py PROGRAM [STRIPPED-COPY]

PROGRAM is the linked program with its symbols (the ARM mapping symbols tell code from data
for the instruction scan); STRIPPED-COPY, the one that goes on the card, must hold the same
code. Prints one line per check; any failure is a line starting with "FAILED" and exit 1.
"""
import os
import re
import subprocess
import sys

CROSS = "arm-linux-gnueabi-"
HERE = os.path.dirname(os.path.abspath(__file__))
ALLOW_LIST = os.path.join(HERE, "console-syscalls.txt")
KERNEL_NUMBERS = "/usr/arm-linux-gnueabi/include/asm/unistd-oabi.h"

OLD_ABI_BASE = 0x900000
ARM_PRIVATE_BASE = 0x9F0000

COND = r"(?:eq|ne|cs|hs|cc|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al)?"
# Everything an ARMv4T executes in ARM state, in the disassembler's (unified) spelling, with
# its optional flag-setting "s" and condition. Anything else (clz, blx, ldrd/strd, pld, the
# saturating and DSP multiplies, ldc2/mcr2/mcrr and all of ARMv6 and later) stops the console.
ARMV4T = re.compile("^(?:" + "|".join([
    r"(?:and|eor|sub|rsb|add|adc|sbc|rsc|orr|mov|bic|mvn|lsl|lsr|asr|ror|rrx)s?" + COND,
    r"(?:mul|mla|umull|umlal|smull|smlal)s?" + COND,
    r"(?:tst|teq|cmp|cmn)" + COND,
    r"(?:ldr|str)(?:b|h|sb|sh|t|bt)?" + COND,
    r"(?:ldm|stm)(?:ia|ib|da|db|fd|fa|ed|ea)?" + COND,
    r"(?:push|pop)" + COND,
    r"(?:b|bl|bx)" + COND,
    r"(?:swpb?|svc|swi|mrs|msr)" + COND,
    r"(?:cdp|mrc|mcr|ldcl?|stcl?)" + COND,
    # mov r0, r0; and the permanently undefined instruction, which traps on every ARM.
    r"nop", r"udf",
    # Data among the code (literal pools), as the mapping symbols mark it.
    r"\.word", r"\.short", r"\.byte",
]) + ")$")

failures = []


def report(ok, line):
    print(("ok      " if ok else "FAILED  ") + line)
    if not ok:
        failures.append(line)


def tool(name, *arguments):
    return subprocess.run([CROSS + name, *arguments], check=True, capture_output=True,
                          text=True).stdout


def check_elf(program):
    header = tool("readelf", "-h", "-l", "-S", "-W", program)
    flags = int(re.search(r"Flags:\s+(0x[0-9a-f]+)", header).group(1), 16)
    machine = re.search(r"Machine:\s+(.*)", header).group(1).strip()
    report(machine == "ARM" and "ELF32" in header,
           f"32-bit ARM ELF (machine {machine})")
    report(flags >> 24 == 0,
           f"old ABI: no EABI version in the ELF flags (0x{flags:08x}, EABI version {flags >> 24})")
    dynamic = [marker for marker in ("INTERP", "DYNAMIC", ".dynamic", ".interp")
               if re.search(r"\s" + re.escape(marker) + r"\s", header)]
    report(not dynamic and re.search(r"Type:\s+EXEC", header) is not None,
           "statically linked: an executable with no interpreter and no dynamic section"
           + (f" (found {', '.join(dynamic)})" if dynamic else ""))
    constructors = sorted(set(re.findall(r"\s(\.init_array|\.ctors|\.preinit_array|\.fini_array"
                                         r"|\.dtors)\b", header)))
    report(not constructors,
           "no .init_array or .ctors: dietlibc's start code runs no constructors"
           + (f" (found {', '.join(constructors)})" if constructors else ""))


def check_attributes(program):
    attributes = tool("readelf", "-A", program)
    arch = re.search(r"Tag_CPU_arch:\s+(\S+)", attributes)
    arch = arch.group(1) if arch else "missing"
    report(arch == "v4T", f"Tag_CPU_arch {arch} (the ARM920T is v4T)")


def disassembly(program):
    """(address, symbol, mnemonic, operands) of every instruction and data word in code."""
    text = tool("objdump", "-d", "--no-show-raw-insn", program)
    symbol = "?"
    for line in text.splitlines():
        heading = re.match(r"^[0-9a-f]+ <(.+)>:$", line)
        if heading:
            symbol = heading.group(1)
            continue
        match = re.match(r"^\s*([0-9a-f]+):\s+(\S+)\s*(.*)$", line)
        if match:
            yield match.group(1), symbol, match.group(2), match.group(3)


def load_allow_list():
    allowed, refused = {}, {}
    with open(ALLOW_LIST, encoding="utf-8") as file:
        for line in file:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            if line.startswith("refused "):
                number, name_why = line[len("refused "):].split(" ", 1)
                name, why = name_why.split(":", 1)
                refused[int(number, 0)] = (name, why.strip())
            else:
                number, name = line.split()
                number = int(number, 0)
                allowed[OLD_ABI_BASE + number if number < ARM_PRIVATE_BASE else number] = name
    return allowed, refused


def check_allow_list_names(allowed):
    """The list's names and numbers must be the kernel headers' own."""
    kernel = {}
    with open(KERNEL_NUMBERS, encoding="utf-8") as file:
        for line in file:
            match = re.match(r"#define __NR_(\w+) \(__NR_SYSCALL_BASE \+ (\d+)\)", line)
            if match:
                kernel[int(match.group(2))] = match.group(1)
    wrong = [f"{number - OLD_ABI_BASE} {name}" for number, name in sorted(allowed.items())
             if number < ARM_PRIVATE_BASE and kernel.get(number - OLD_ABI_BASE) != name]
    report(not wrong, "system call list agrees with the kernel headers' numbers"
           + (f" (not there: {', '.join(wrong)})" if wrong else ""))


def check_code(program):
    allowed, refused = load_allow_list()
    check_allow_list_names(allowed)
    foreign, calls, bad_calls = [], {}, []
    count = 0
    for address, symbol, mnemonic, operands in disassembly(program):
        count += 1
        if not ARMV4T.match(mnemonic):
            foreign.append(f"{mnemonic} at {address} in {symbol}")
            continue
        if mnemonic.startswith(("svc", "swi")):
            number = int(operands.split()[0], 0)
            calls.setdefault(number, set()).add(symbol)
    report(count > 0 and not foreign,
           f"ARMv4T instructions only ({count} scanned)"
           + (": " + "; ".join(foreign[:20]) + (" ..." if len(foreign) > 20 else "") if foreign else ""))
    for number in sorted(calls):
        where = ", ".join(sorted(calls[number]))
        if number in allowed:
            continue
        if OLD_ABI_BASE <= number < ARM_PRIVATE_BASE and number - OLD_ABI_BASE in refused:
            name, why = refused[number - OLD_ABI_BASE]
            bad_calls.append(f"{number - OLD_ABI_BASE} ({name}, refused: {why}) in {where}")
        elif number < OLD_ABI_BASE:
            bad_calls.append(f"swi {number:#x}, a new-ABI call, in {where}")
        else:
            bad_calls.append(f"swi {number:#x}, not in Linux 2.4's table, in {where}")
    names = [allowed[number] for number in sorted(calls) if number in allowed]
    report(bool(calls) and not bad_calls,
           f"{len(calls)} system calls, all in Linux 2.4's ARM table"
           + (": " + "; ".join(bad_calls) if bad_calls else f" ({' '.join(names)})"))


def check_same_code(program, stripped):
    def code(path):
        return subprocess.run([CROSS + "objcopy", "-O", "binary", "--only-section=.text", path,
                               "/dev/stdout"], check=True, capture_output=True).stdout
    report(code(program) == code(stripped), f"{os.path.basename(stripped)} holds the checked code")


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    program = sys.argv[1]
    print(f"Console checks of {program}:")
    check_elf(program)
    check_attributes(program)
    check_code(program)
    if len(sys.argv) == 3:
        check_elf(sys.argv[2])
        check_same_code(program, sys.argv[2])
    if failures:
        print(f"{len(failures)} console check(s) failed", file=sys.stderr)
        return 1
    return 0


sys.exit(main())
