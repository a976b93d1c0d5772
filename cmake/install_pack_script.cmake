# Installs the cluster script with the folder the programs are installed in
# written into it (the install's prefix, DESTDIR left out, quoted for sh).
# VELLORAN_PACK_SCRIPT names the script in the source tree.
file(READ "${VELLORAN_PACK_SCRIPT}" script)
string(REPLACE "'" "'\\''" quoted_prefix "${CMAKE_INSTALL_PREFIX}")
string(REPLACE "@VELLORAN_PREFIX@" "${quoted_prefix}" script "${script}")
set(made "${CMAKE_CURRENT_BINARY_DIR}/pack.sbatch")
file(WRITE "${made}" "${script}")
file(INSTALL "${made}" DESTINATION "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/velloran"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
