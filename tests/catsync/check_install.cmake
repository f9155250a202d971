# cmake --install into a staging folder (DESTDIR) with the prefix an
# installation root would have: CatSync lands in <prefix>/CatSync and its polkit
# action names that path, allows the window, and asks for an administrator.
# -DBUILD=<build folder> -DSTAGE=<empty staging folder>
set(prefix "/opt/vorlan")
file(REMOVE_RECURSE "${STAGE}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${STAGE}" ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${prefix}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${output}")
endif()
if(NOT EXISTS "${STAGE}${prefix}/CatSync/CatSync")
    message(FATAL_ERROR "the program is not at ${prefix}/CatSync/CatSync: ${output}")
endif()
set(action "${STAGE}/usr/share/polkit-1/actions/org.vorlan.catsync.policy")
if(NOT EXISTS "${action}")
    message(FATAL_ERROR "no polkit action at /usr/share/polkit-1/actions: ${output}")
endif()
file(READ "${action}" policy)
foreach(expected
        "<annotate key=\"org.freedesktop.policykit.exec.path\">${prefix}/CatSync/CatSync</annotate>"
        "<annotate key=\"org.freedesktop.policykit.exec.allow_gui\">true</annotate>"
        "<allow_active>auth_admin_keep</allow_active>")
    string(FIND "${policy}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the action lacks ${expected}:\n${policy}")
    endif()
endforeach()
string(FIND "${policy}" "@" at)
if(NOT at EQUAL -1)
    message(FATAL_ERROR "an unreplaced variable in the action:\n${policy}")
endif()
file(REMOVE_RECURSE "${STAGE}")
