#!/usr/bin/env bash
# Checks the metadata every package of dist/ (scripts/release.sh) shows its
# ecosystem's tools: no placeholder web address (the project has none yet,
# so no package names one), and the wheels' classifiers name each Python
# version given (those the release test installs them into).
#   bash scripts/release-checks/metadata.sh DIST_DIR VERSION PYTHON_VERSION...
# Prints one line per fault; exit status 1 when there is any.
set -euo pipefail
dist=$1 version=$2; shift 2
python3 - "$dist" "$version" "$@" <<'PY' 2>&1
import glob, os, subprocess, sys, tarfile, zipfile
dist, version, *pythons = sys.argv[1:]
faults = []
def texts():
    for path in sorted(glob.glob(os.path.join(dist, 'python', '*.whl'))):
        archive = zipfile.ZipFile(path)
        yield path, next(archive.read(n).decode() for n in archive.namelist() if n.endswith('.dist-info/METADATA'))
    for path in sorted(glob.glob(os.path.join(dist, 'python', '*.tar.gz'))):
        with tarfile.open(path) as archive:
            yield path, next(archive.extractfile(m).read().decode() for m in archive if m.name.endswith('/PKG-INFO'))
    for path in sorted(glob.glob(os.path.join(dist, 'npm', '*.tgz'))):
        with tarfile.open(path) as archive:
            yield path, archive.extractfile('package/package.json').read().decode()
    for path in sorted(glob.glob(os.path.join(dist, 'nuget', '*.nupkg'))):
        archive = zipfile.ZipFile(path)
        yield path, next(archive.read(n).decode() for n in archive.namelist() if n.endswith('.nuspec'))
    for path in sorted(glob.glob(os.path.join(dist, 'deb', '**', '*.deb'), recursive=True)):
        yield path, subprocess.run(['dpkg-deb', '-f', path], capture_output=True, text=True, check=True).stdout
for path, text in texts():
    name = os.path.basename(path)
    if 'example.invalid' in text.replace('tessel-duvu@example.invalid', ''):
        faults.append(f'{name} names a placeholder web address')
    if name.endswith('.whl'):
        for python in pythons:
            if f'Classifier: Programming Language :: Python :: {python}' not in text:
                faults.append(f'{name}: no classifier for Python {python}, which it is tested on')
for fault in faults:
    print('  ' + fault)
sys.exit(1 if faults else 0)
PY
