# Plain assets placed under build/data/assets: the trusted-roots bundle is Debian's ca-certificates list.
set(TALLOWIN_CA_BUNDLE /etc/ssl/certs/ca-certificates.crt)
add_custom_command(
  OUTPUT ${TALLOWIN_DATA_DIR}/assets/certs/cacert.pem
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${TALLOWIN_CA_BUNDLE} ${TALLOWIN_DATA_DIR}/assets/certs/cacert.pem
  DEPENDS ${TALLOWIN_CA_BUNDLE}
  COMMENT "Placing the certificate bundle asset"
  VERBATIM)
add_custom_target(app_certificate_bundle DEPENDS ${TALLOWIN_DATA_DIR}/assets/certs/cacert.pem)
add_dependencies(app app_certificate_bundle)
