# The part the board's toolchain files share: Debian's cross compiler for
# TARQUEL_CROSS_TRIPLET and the libraries that its architecture's packages
# (NAME:ARCH after dpkg --add-architecture ARCH) put under /usr/lib/<triplet>.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${TARQUEL_CROSS_TRIPLET}-g++)

# find_package then looks in /usr/lib/<triplet>/cmake and never in the host's
# /usr/lib/<host triplet>/cmake; architecture-independent packages (cxxopts)
# are still found in /usr/lib/cmake.
set(CMAKE_LIBRARY_ARCHITECTURE ${TARQUEL_CROSS_TRIPLET})
