"""Makes a release wheel a platform wheel (py3-none-<platform>): it carries
native libraries beside its module (libtessel-duvu.so, or the stand-ins'),
so it is tied to the platform but to no Python ABI (the binding is ctypes).
Used by scripts/release.sh for both wheels; the metadata is each
pyproject.toml's."""

from setuptools import setup
from setuptools.dist import Distribution
from wheel.bdist_wheel import bdist_wheel


class NativeDistribution(Distribution):
    def has_ext_modules(self) -> bool:
        return True


class PlatformWheel(bdist_wheel):
    def get_tag(self):  # type: ignore[no-untyped-def]
        _, _, platform = super().get_tag()
        return "py3", "none", platform


setup(distclass=NativeDistribution, cmdclass={"bdist_wheel": PlatformWheel})
