# Cross-building for another Debian architecture with Debian's multiarch toolchain
# (scripts/package.sh --arch ARCH): the cross compilers of crossbuild-essential-ARCH, the
# target's libraries and headers installed as ARCH packages beside this machine's, Qt's tools
# (moc, rcc) from this machine's Qt, and the build-time tools run under qemu-user.
#   cmake -DSUITE_CROSS_TRIPLET=aarch64-linux-gnu -DSUITE_HOST_TRIPLET=x86_64-linux-gnu
#         -DCMAKE_TOOLCHAIN_FILE=packaging/cross.cmake ...
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR "${SUITE_CROSS_TRIPLET}")
set(CMAKE_C_COMPILER ${SUITE_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${SUITE_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${SUITE_CROSS_TRIPLET})
# The target's pkg-config files only: scripts/package.sh sets PKG_CONFIG_LIBDIR for cmake.
# Qt's code generators are this machine's.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${SUITE_HOST_TRIPLET}/cmake)
# The pictures are drawn at build time by the target's own makeassets, run under emulation
# with the target's loader and libraries where multiarch put them.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${CMAKE_SYSTEM_PROCESSOR}-static)
