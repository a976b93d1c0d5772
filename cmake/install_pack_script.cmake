# Installs the cluster script with the folder the programs are installed in
# written into it (the install's prefix, DESTDIR left out, quoted for sh).
# VELLORAN_PACK_SCRIPT names the script in the source tree, VELLORAN_PACK_MADE
# where the written copy goes in the build tree before it is installed.
file(READ "${VELLORAN_PACK_SCRIPT}" script)
string(REPLACE "'" "'\\''" quoted_prefix "${CMAKE_INSTALL_PREFIX}")
string(REPLACE "@VELLORAN_PREFIX@" "${quoted_prefix}" script "${script}")
# One copy for each prefix: installs into other prefixes may run at once.
string(MD5 tag "${CMAKE_INSTALL_PREFIX}")
file(WRITE "${VELLORAN_PACK_MADE}/${tag}/pack.sbatch" "${script}")
file(INSTALL "${VELLORAN_PACK_MADE}/${tag}/pack.sbatch" DESTINATION "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/velloran"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
