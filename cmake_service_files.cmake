# Run by make install: fills in the service files for the PREFIX being
# installed to (CMAKE_INSTALL_PREFIX, as --prefix gave it) and the cached
# directories, into the build tree, from where the install rules copy them.
set(BVX_BINDIR "${CMAKE_INSTALL_PREFIX}/${BVX_BINDIR_RELATIVE}")
foreach(file brevix2.service brevix2.logrotate brevix2.sysusers brevix2.tmpfiles)
  configure_file("${BVX_SOURCE_DIR}/contrib/${file}.in" "${BVX_SERVICE_DIR}/${file}" @ONLY)
endforeach()
