# Copies the shipped read-only folders beside the executable; a folder not in the tree is skipped.
foreach(dir data assets)
    if(EXISTS "${SRC}/${dir}")
        file(COPY "${SRC}/${dir}/" DESTINATION "${DEST}/${dir}")
    endif()
endforeach()

# Engine data kept beside its module goes to the install's package folder.
file(COPY "${SRC}/src/kelvarn/core/da_estimate_evidence.json" DESTINATION "${DEST}/kelvarn/core")
