# Puts the sample catalogue (base/, base/img/, help/) from SOURCE into DEST when DEST has no
# catalogue yet. An existing catalogue is never touched.
if(NOT EXISTS "${DEST}/base")
    if(EXISTS "${SOURCE}/base")
        file(COPY "${SOURCE}/base" DESTINATION "${DEST}")
    endif()
endif()
if(NOT EXISTS "${DEST}/help" AND EXISTS "${SOURCE}/help")
    file(COPY "${SOURCE}/help" DESTINATION "${DEST}")
endif()
