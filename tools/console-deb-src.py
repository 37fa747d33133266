#!/usr/bin/python3
"""Prints a deb-src entry (deb822) for bookworm main from the same archive as the machine's
own bookworm main entry, read from /etc/apt/sources.list and /etc/apt/sources.list.d/.
Exits with 1 when the machine has no such entry."""
import glob
import sys

SUITE, COMPONENT = "bookworm", "main"


def deb822_entries(path):
    with open(path, encoding="utf-8") as file:
        stanzas = file.read().split("\n\n")
    for stanza in stanzas:
        fields, last = {}, None
        for line in stanza.splitlines():
            if line.startswith("#") or not line.strip():
                continue
            if line[0] in " \t" and last:
                fields[last] += " " + line.strip()
                continue
            name, _, value = line.partition(":")
            last = name.strip().lower()
            fields[last] = value.strip()
        if fields.get("enabled", "yes").lower() == "no":
            continue
        if ("deb" in fields.get("types", "").split() and SUITE in fields.get("suites", "").split()
                and COMPONENT in fields.get("components", "").split()):
            yield fields["uris"].split()[0], fields.get("signed-by")


def one_line_entries(path):
    with open(path, encoding="utf-8") as file:
        for line in file:
            words = line.split("#", 1)[0].split()
            if not words or words[0] != "deb":
                continue
            words = words[1:]
            signed_by = None
            if words and words[0].startswith("["):
                options = []
                while words:
                    word = words.pop(0)
                    options.append(word.strip("[]"))
                    if word.endswith("]"):
                        break
                for option in options:
                    if option.startswith("signed-by="):
                        signed_by = option.split("=", 1)[1]
            if len(words) >= 3 and words[1] == SUITE and COMPONENT in words[2:]:
                yield words[0], signed_by


def main():
    entries = []
    for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
        try:
            entries += one_line_entries(path)
        except OSError:
            pass
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        entries += deb822_entries(path)
    if not entries:
        return 1
    uri, signed_by = entries[0]
    print("Types: deb-src")
    print("URIs: " + uri)
    print("Suites: " + SUITE)
    print("Components: " + COMPONENT)
    if signed_by:
        print("Signed-By: " + signed_by)
    return 0


sys.exit(main())
