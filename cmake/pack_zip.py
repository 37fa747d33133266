"""Packs a folder's contents into a zip that depends on nothing but the files' bytes.

    python3 cmake/pack_zip.py ZIP FOLDER

Entries in byte order of their names, folders first in their own place; every entry dated
SOURCE_DATE_EPOCH (in UTC, or 1980-01-01 without it); modes 755 for folders and programs,
644 for the rest, whatever the umask; no owner, no extra fields. The same files give the same
zip on any machine, in any folder, at any time.
"""
import os
import stat
import sys
import time
import zipfile

DOS_EPOCH = 315532800  # 1980-01-01, the first time a zip entry can hold


def entry_time():
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", DOS_EPOCH))
    return time.gmtime(max(epoch, DOS_EPOCH))[:6]


def names_below(folder):
    names = []
    for parent, folders, files in os.walk(folder):
        relative = os.path.relpath(parent, folder)
        for name in folders:
            names.append(os.path.normpath(os.path.join(relative, name)) + "/")
        for name in files:
            names.append(os.path.normpath(os.path.join(relative, name)))
    return sorted(names, key=lambda name: name.encode("utf-8", "surrogateescape"))


def main(zip_path, folder):
    when = entry_time()
    with zipfile.ZipFile(zip_path + ".part", "w") as archive:
        for name in names_below(folder):
            path = os.path.join(folder, name)
            info = zipfile.ZipInfo(name, when)
            info.create_system = 3  # Unix, so that the modes below count
            if name.endswith("/"):
                info.external_attr = (stat.S_IFDIR | 0o755) << 16 | 0x10
                archive.writestr(info, b"")
                continue
            executable = os.stat(path).st_mode & stat.S_IXUSR
            info.external_attr = (stat.S_IFREG | (0o755 if executable else 0o644)) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as source:
                archive.writestr(info, source.read(), compresslevel=9)
    os.replace(zip_path + ".part", zip_path)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: pack_zip.py ZIP FOLDER")
    main(sys.argv[1], sys.argv[2])
