"""The build backend of the tandrel module (PEP 517 and PEP 660), standard library only: a
wheel holds the package folder tandrel/ and its metadata, an sdist the files to build it again.
Name, version, summary and Python requirement are read from pyproject.toml."""
import base64
import hashlib
import io
import os
import re
import tarfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE = "tandrel"
SDIST_FILES = ["pyproject.toml", "tandrel_build.py", "README.md"]


def _project():
    """The [project] table's plain string values."""
    with open(os.path.join(HERE, "pyproject.toml"), encoding="utf-8") as f:
        table = f.read().split("[project]", 1)[1].split("\n[", 1)[0]
    return dict(re.findall(r'^([\w-]+) = "([^"]*)"$', table, re.M))


def _metadata():
    project = _project()
    return ("Metadata-Version: 2.1\nName: %s\nVersion: %s\nSummary: %s\nRequires-Python: %s\n"
            % (project["name"], project["version"], project["description"],
               project["requires-python"]))


def _package_files():
    """(path in the archive, path on disk) of the package's files, sorted."""
    folder = os.path.join(HERE, PACKAGE)
    return [(PACKAGE + "/" + name, os.path.join(folder, name)) for name in
            sorted(os.listdir(folder)) if name.endswith((".py", ".typed"))]


def _dist_info():
    return "%s-%s.dist-info" % (PACKAGE, _project()["version"])


def _write_wheel(wheel_directory, files):
    """A wheel of `files`, (archive path, bytes); it adds the metadata and the RECORD."""
    info = _dist_info()
    files = files + [(info + "/METADATA", _metadata().encode()),
                     (info + "/WHEEL", b"Wheel-Version: 1.0\nGenerator: tandrel_build\n"
                                       b"Root-Is-Purelib: true\nTag: py3-none-any\n")]
    record = ""
    name = "%s-%s-py3-none-any.whl" % (PACKAGE, _project()["version"])
    with zipfile.ZipFile(os.path.join(wheel_directory, name), "w", zipfile.ZIP_DEFLATED) as wheel:
        for path, data in files:
            digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=")
            record += "%s,sha256=%s,%d\n" % (path, digest.decode(), len(data))
            wheel.writestr(path, data)
        wheel.writestr(info + "/RECORD", record + info + "/RECORD,,\n")
    return name


def _read(path):
    with open(path, "rb") as f:
        return f.read()


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


get_requires_for_build_editable = get_requires_for_build_wheel


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    return _write_wheel(wheel_directory, [(a, _read(p)) for a, p in _package_files()])


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    """A wheel whose .pth file puts this source folder on the path."""
    return _write_wheel(wheel_directory, [(PACKAGE + ".pth", (HERE + "\n").encode())])


def build_sdist(sdist_directory, config_settings=None):
    base = "%s-%s" % (PACKAGE, _project()["version"])
    name = base + ".tar.gz"
    with tarfile.open(os.path.join(sdist_directory, name), "w:gz") as sdist:
        members = [(n, os.path.join(HERE, n)) for n in SDIST_FILES] + _package_files()
        for path, disk in members:
            sdist.add(disk, arcname=base + "/" + path)
        info = tarfile.TarInfo(base + "/PKG-INFO")
        data = _metadata().encode()
        info.size = len(data)
        sdist.addfile(info, io.BytesIO(data))
    return name
