# cmake -DENTRY=FILE -P DesktopEntryOrder.cmake: puts each translated key
# of a desktop entry (Comment[ja]=) after the key itself, where msgfmt
# --desktop puts it before. The entry then reads line for line as the ones
# earlier versions registered, which the registration recognises as its own.
file(READ "${ENTRY}" content)
foreach(key Name GenericName Comment Keywords)
  string(REGEX REPLACE "((${key}\\[[^]\n]+\\]=[^\n]*\n)+)(${key}=[^\n]*\n)" "\\3\\1" content "${content}")
endforeach()
file(WRITE "${ENTRY}" "${content}")
