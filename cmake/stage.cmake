# Copies the shipped read-only folders beside the executable; a folder not in the tree is skipped.
foreach(dir data assets)
    if(EXISTS "${SRC}/${dir}")
        file(COPY "${SRC}/${dir}/" DESTINATION "${DEST}/${dir}")
    endif()
endforeach()
