# What a system installation carries besides the programs and the udev rule: the desktop
# entry with its icon, the AppStream data, the manual pages and kxra's bash completion.
# The Debian package (debian/, built by scripts/package) installs through these rules.
include(GNUInstallDirs)

set(KXRA_APP_ID com.kestrel.SecureDrive)
install(FILES packaging/${KXRA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/${KXRA_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES packaging/${KXRA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES packaging/man/kxra.1 packaging/man/kxra-vdrive.1 packaging/man/VADEVODO.exe.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/bash-completion/kxra DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# The resident program of a system installation: the password tool under the name that
# selects the resident mode, a link in the program's private folder. The AutoRun button
# of an installed tool writes an autostart entry that starts this link (and so the
# installed, upgraded program) instead of a copy in the user's data folder.
option(KXRA_INSTALLED_RESIDENT "Install the resident program's link and let AutoRun start it" OFF)
if(KXRA_INSTALLED_RESIDENT AND TARGET VADEVODO.exe)
  set(resident_dir ${CMAKE_INSTALL_FULL_LIBEXECDIR}/kxra)
  file(RELATIVE_PATH resident_target ${resident_dir} ${CMAKE_INSTALL_FULL_BINDIR}/VADEVODO.exe)
  target_compile_definitions(VADEVODO.exe PRIVATE KXRA_PACKAGED_RESIDENT="${resident_dir}/reduruzi.exe")
  install(CODE "
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}${resident_dir}\")
    file(CREATE_LINK \"${resident_target}\" \"\$ENV{DESTDIR}${resident_dir}/reduruzi.exe\" SYMBOLIC)
    message(STATUS \"Installing: \$ENV{DESTDIR}${resident_dir}/reduruzi.exe -> ${resident_target}\")")
endif()
