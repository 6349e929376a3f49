# The Windows tool under Wine: makes the demo archive, reads it, replaces an entry and restores
# it byte for byte, extracts entries into folders, exports an entry for a program to open,
# plays a sound until it ends or Ctrl-C stops it, and leaves no temporary file when Ctrl-C
# stops a pack.
#   cmake -DEMULATOR=... -DTOOL=podkit.exe -DWORK_DIR=... -P check_windows_tool.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# Runs the tool; the exit status must be `status`, and the output lands in `out` and `err`.
function(tool status)
    execute_process(COMMAND ${EMULATOR} ${TOOL} ${ARGN} WORKING_DIRECTORY ${WORK_DIR}
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE error)
    if(NOT result STREQUAL status)
        message(FATAL_ERROR "podkit ${ARGN}: exit ${result}, expected ${status}\n${output}${error}")
    endif()
    set(out "${output}" PARENT_SCOPE)
    set(err "${error}" PARENT_SCOPE)
endfunction()

# Writes the bytes of an entry, as `cat` gives them on standard output, to a file.
function(entry_to file entry)
    execute_process(COMMAND ${EMULATOR} ${TOOL} cat demo.pod ${entry} WORKING_DIRECTORY ${WORK_DIR}
                    RESULT_VARIABLE result OUTPUT_FILE ${WORK_DIR}/${file})
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "podkit cat demo.pod ${entry}: exit ${result}")
    endif()
endfunction()

function(expect_missing file)
    if(EXISTS ${WORK_DIR}/${file})
        message(FATAL_ERROR "${file} was written")
    endif()
endfunction()

function(expect_same a b)
    file(SHA256 ${WORK_DIR}/${a} first)
    file(SHA256 ${WORK_DIR}/${b} second)
    if(NOT first STREQUAL second)
        message(FATAL_ERROR "${a} and ${b} differ")
    endif()
endfunction()

function(expect_in text what)
    string(FIND "${text}" "${what}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "expected \"${what}\" in:\n${text}")
    endif()
endfunction()

tool(0 demo demo.pod)
tool(0 info demo.pod)
expect_in("${out}" "entries: 11")
tool(0 ls demo.pod)
expect_in("${out}" "BRICK    RAW  ART\\TEX\\")
# A path that starts with / is a path, not a Windows-style option (Wine maps it to a drive).
tool(0 info ${WORK_DIR}/demo.pod)
tool(1 info missing.pod)
expect_in("${err}" "missing.pod")

entry_to(brick.raw @4)
entry_to(grass.raw @5)
file(SIZE ${WORK_DIR}/brick.raw size)
if(NOT size EQUAL 4096)
    message(FATAL_ERROR "cat gave ${size} bytes of a 4096-byte entry")
endif()
file(COPY_FILE ${WORK_DIR}/demo.pod ${WORK_DIR}/before.pod)
tool(0 replace demo.pod @4 grass.raw)
entry_to(replaced.raw @4)
expect_same(replaced.raw grass.raw)
tool(0 restore demo.pod @4)
expect_same(demo.pod before.pod)

# A raw picture as an indexed PNG: 256 x 256, 8-bit, colour type 3.
tool(0 pic demo.pod @2 -o title.png)
file(READ ${WORK_DIR}/title.png head LIMIT 26 HEX)
if(NOT head MATCHES "^89504e470d0a1a0a0000000d4948445200000100000001000803")
    message(FATAL_ERROR "title.png does not start as an indexed 256 x 256 PNG: ${head}")
endif()

# An existing output is kept without --force, replaced with it.
tool(0 demo demo.pod --force)
tool(1 demo demo.pod)
expect_in("${err}" "exists already")

# extract: folders from the entry names, each file the entry's bytes as cat gives them.
tool(0 extract demo.pod --all -o out)
expect_in("${out}" "ART\\TEX\\BRICK.RAW -> out\\ART\\TEX\\BRICK.RAW")
expect_in("${out}" "extracted 11 entries to out")
file(GLOB_RECURSE written LIST_DIRECTORIES false RELATIVE ${WORK_DIR}/out ${WORK_DIR}/out/*)
list(LENGTH written count)
if(NOT count EQUAL 11)
    message(FATAL_ERROR "extract --all wrote ${count} files, not 11: ${written}")
endif()
entry_to(palette.pal @0)
entry_to(chime.wav @8)
entry_to(ruins.txt @10)
expect_same(out/ART/PALETTE.PAL palette.pal)
expect_same(out/ART/TEX/BRICK.RAW brick.raw)
expect_same(out/SOUND/CHIME.WAV chime.wav)
expect_same(out/TEXT/LEVELS/ANCIENT_RUINS_01.TXT ruins.txt)

# An existing file stops the whole command without --force, and is replaced with it.
file(COPY_FILE ${WORK_DIR}/grass.raw ${WORK_DIR}/out/ART/TEX/BRICK.RAW)
tool(1 extract demo.pod @4 @5 -o out)
expect_in("${err}" "BRICK.RAW: exists already (use --force to overwrite it), and 1 more")
expect_in("${err}" "nothing extracted")
expect_same(out/ART/TEX/BRICK.RAW grass.raw)
tool(0 extract demo.pod @4 -o out --force)
expect_same(out/ART/TEX/BRICK.RAW brick.raw)

# A file where a folder must go fails the entries below it; the others are still written.
file(WRITE ${WORK_DIR}/taken/ART "")
tool(1 extract demo.pod --all -o taken)
expect_in("${err}" "taken\\ART: is not a folder")
expect_in("${err}" "8 of 11 entries not extracted")
expect_same(taken/SOUND/CHIME.WAV chime.wav)

# Names Windows would read as a device or a stream are refused, each alone; an entry whose file
# name is another entry's folder gets "~INDEX".
tool(0 rename demo.pod @10 TEXT\\CON.TXT -o device.pod)
tool(0 rename device.pod @8 SOUND\\A:B.WAV -o stream.pod)
tool(0 rename stream.pod @7 ART\\TEX -o names.pod)
tool(1 extract names.pod --all -o names)
expect_in("${err}" "names\\TEXT\\CON.TXT: is a name Windows keeps for a device")
expect_in("${err}" "names\\SOUND\\A:B.WAV: has a character Windows does not allow")
expect_in("${err}" "2 of 11 entries not extracted")
expect_in("${out}" "ART\\TEX -> names\\ART\\TEX~7")
expect_missing(names/TEXT/CON.TXT)
expect_missing(names/SOUND/A)
expect_same(names/ART/TEX/BRICK.RAW brick.raw)

# open: the entry goes to a new folder of its own in the user's temporary folder, then to the
# program the profile registers for its extension (the tool itself here: it ends at once).
# Export folders a day old go at the next open; others stay.
file(WRITE ${WORK_DIR}/profile.ini "[Extensions]\nRAW=${TOOL}\n")
set(ENV{PODKIT_PROFILE} ${WORK_DIR}/profile.ini)
tool(0 open demo.pod @4)
expect_in("${out}" "opened it with the program registered for RAW")
if(NOT out MATCHES "exported ART\\\\TEX\\\\BRICK.RAW to ([^\n]*podkit-open-[0-9a-f]+\\\\BRICK.RAW)\n")
    message(FATAL_ERROR "open named no exported file:\n${out}")
endif()
execute_process(COMMAND ${EMULATOR} winepath.exe -u ${CMAKE_MATCH_1} OUTPUT_VARIABLE exported
                OUTPUT_STRIP_TRAILING_WHITESPACE)
file(SHA256 ${exported} opened)
file(SHA256 ${WORK_DIR}/brick.raw expected)
if(NOT opened STREQUAL expected)
    message(FATAL_ERROR "${exported} is not the entry's bytes")
endif()
get_filename_component(temp ${exported} DIRECTORY)
get_filename_component(temp ${temp} DIRECTORY)
foreach(folder podkit-open-0000000a podkit-open-0000000b podkit-open-old)
    file(WRITE ${temp}/${folder}/FILE.RAW "")
endforeach()
execute_process(COMMAND touch -d "3 days ago" ${temp}/podkit-open-0000000a
                ${temp}/podkit-open-old)
tool(0 open demo.pod @5)
foreach(folder podkit-open-0000000b podkit-open-old)
    if(NOT EXISTS ${temp}/${folder}/FILE.RAW)
        message(FATAL_ERROR "open removed ${folder}, which is not a day-old export")
    endif()
    file(REMOVE_RECURSE ${temp}/${folder})
endforeach()
if(EXISTS ${temp}/podkit-open-0000000a)
    message(FATAL_ERROR "open kept a day-old export folder")
endif()

# Without a registered program nor an association the file stays, and the command fails.
file(WRITE ${WORK_DIR}/profile.ini "")
tool(1 open demo.pod @4)
expect_in("${err}" "no program could open it")

# play: waits until the sound has ended (scripts/wine-run.sh gives Wine a silent sound device);
# Ctrl-C, which Wine hands to the console's handler as on Windows, stops it with status 130.
tool(0 play demo.pod @8)
expect_in("${out}" "playing SOUND\\CHIME.WAV (0.6 s)")
tool(1 play demo.pod @9)
expect_in("${err}" "the sound did not start")
# Two minutes of 8-bit silence at 8000 samples a second.
execute_process(COMMAND sh -c "{ printf 'RIFF\\044\\246\\016\\000WAVEfmt \\020\\000\\000\\000\\001\\000\\001\\000\\100\\037\\000\\000\\100\\037\\000\\000\\001\\000\\010\\000data\\000\\246\\016\\000'; head -c 960000 /dev/zero | tr '\\0' '\\200'; } >long.wav"
                WORKING_DIRECTORY ${WORK_DIR})
tool(0 pack long.pod LONG.WAV=long.wav)
# Ctrl-C once the sound plays (at most 20 s of waiting for the tool to say so).
execute_process(COMMAND sh -c "\"$0\" \"$1\" play long.pod LONG.WAV >played 2>stopped & tool=$!
                               tries=0
                               until grep -q playing played || [ $tries -ge 200 ]; do
                                   sleep 0.1; tries=$((tries + 1))
                               done
                               kill -INT $tool; wait $tool" ${EMULATOR} ${TOOL}
                WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE result)
file(READ ${WORK_DIR}/stopped stopped)
if(NOT result EQUAL 130)
    message(FATAL_ERROR "play stopped by Ctrl-C: exit ${result}, expected 130\n${stopped}")
endif()
expect_in("${stopped}" "stopped")

# Ctrl-C while pack writes the archive: the console control handler removes the temporary file
# beside it before the program ends, as the signal handler does on POSIX.
file(MAKE_DIRECTORY ${WORK_DIR}/big ${WORK_DIR}/packed)
foreach(name a b c d)
    # Holes read as zeros: 16 MiB inputs that cost no disk until packed.
    execute_process(COMMAND truncate -s 16M ${WORK_DIR}/big/${name}.raw)
endforeach()
# Stopped as soon as its temporary file shows, the tool is surely writing it when Ctrl-C comes.
# (Under Wine the program then ends with status 0, so the status tells nothing here.)
execute_process(COMMAND sh -c "\"$0\" \"$1\" pack packed/new.pod --from big >/dev/null 2>&1 &
                               tool=$!
                               while kill -0 $tool 2>/dev/null; do
                                   names=$(ls -A packed)
                                   case $names in .new.pod.podkit-*) ;; *) continue ;; esac
                                   kill -STOP $tool
                                   if [ \"$(ls -A packed)\" = \"$names\" ]; then
                                       kill -INT $tool; kill -CONT $tool; wait $tool
                                       echo stopped while writing; exit 0
                                   fi
                                   kill -CONT $tool
                               done"
                        ${EMULATOR} ${TOOL}
                WORKING_DIRECTORY ${WORK_DIR} OUTPUT_VARIABLE output)
expect_in("${output}" "stopped while writing")
file(GLOB left LIST_DIRECTORIES true ${WORK_DIR}/packed/* ${WORK_DIR}/packed/.*)
if(left)
    message(FATAL_ERROR "pack stopped by Ctrl-C left ${left}")
endif()
