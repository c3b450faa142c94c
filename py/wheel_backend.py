"""Builds the quarn_py wheel for `pip install --no-build-isolation .`.

The extension is built by the project's CMake build (target quarn_py, in a temporary directory that is
removed afterwards, so the source tree stays as it was) and packed with its type stubs into a
stable-ABI wheel. Only the standard library is used, so
the install needs no build package beyond CMake, Ninja and a C++ compiler.
"""

import base64
import hashlib
import os
import pathlib
import re
import subprocess
import sys
import sysconfig
import tempfile
import zipfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
NAME = "quarn_py"


def _version():
    text = (ROOT / "core/version.h").read_text()
    return re.search(r'ENGINE_VERSION = "([^"]+)"', text).group(1)


def _build_package(build_dir):
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build_dir), "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=Release", "-DQUARN_BUILD_TESTS=OFF", "-DQUARN_WERROR=OFF",
                    f"-DPython3_EXECUTABLE={sys.executable}"], check=True)
    subprocess.run(["cmake", "--build", str(build_dir), "--target", NAME, "-j", str(os.cpu_count() or 1)],
                   check=True)
    return build_dir / "py" / NAME


def _record_line(arcname, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{arcname},sha256={digest},{len(data)}"


def _dist_info(version, tag):
    metadata = (f"Metadata-Version: 2.1\nName: {NAME}\nVersion: {version}\nRequires-Python: >=3.8\n"
                "Summary: Builds a typed graph of a source repository and answers questions about it\n")
    wheel = f"Wheel-Version: 1.0\nGenerator: {NAME} wheel_backend\nRoot-Is-Purelib: false\nTag: {tag}\n"
    return {"METADATA": metadata.encode(), "WHEEL": wheel.encode()}


def get_requires_for_build_wheel(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    version = _version()
    platform = re.sub(r"[-.]", "_", sysconfig.get_platform())
    tag = f"cp38-abi3-{platform}"
    with tempfile.TemporaryDirectory(prefix=f"{NAME}-wheel-") as build_dir:
        package = _build_package(pathlib.Path(build_dir))
        files = {f"{NAME}/{name}": (package / name).read_bytes()
                 for name in ("__init__.abi3.so", "__init__.pyi", "py.typed")}
    dist_info = f"{NAME}-{version}.dist-info"
    for name, data in _dist_info(version, tag).items():
        files[f"{dist_info}/{name}"] = data
    record = [_record_line(arcname, data) for arcname, data in files.items()] + [f"{dist_info}/RECORD,,"]
    files[f"{dist_info}/RECORD"] = ("\n".join(record) + "\n").encode()

    wheel_name = f"{NAME}-{version}-{tag}.whl"
    with zipfile.ZipFile(pathlib.Path(wheel_directory) / wheel_name, "w", zipfile.ZIP_DEFLATED) as archive:
        for arcname, data in files.items():
            info = zipfile.ZipInfo(arcname, date_time=(1980, 1, 1, 0, 0, 0))
            info.external_attr = (0o755 if arcname.endswith(".so") else 0o644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data)
    return wheel_name
