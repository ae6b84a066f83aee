# The manual page and the bash completion of qdtool, made from the tool's own help at build time,
# so that neither can drift from the options: every command's --help, found by walking the
# "Subcommands:" lists from the top.
#   cmake -DTOOL=<qdtool> -DVERSION=<x.y.z> -DMAN=<qdtool.1> -DCOMPLETION=<qdtool.bash> -P make-docs.cmake

function(help_of out path)
  separate_arguments(words UNIX_COMMAND "${path}")
  execute_process(COMMAND ${TOOL} ${words} --help OUTPUT_VARIABLE text RESULT_VARIABLE rc
                  ENCODING UTF-8)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "qdtool ${path} --help failed")
  endif()
  # The usage line names the tool as it was called: the page names it qdtool.
  string(REGEX REPLACE "Usage: [^ \n]*qdtool" "Usage: qdtool" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The names a help text lists under "Subcommands:", and its options (the words beginning "-",
# and the choices of a positional).
function(parts text subcommands options)
  set(subs "")
  set(opts "")
  string(REPLACE "\n" ";" lines "${text}")
  set(in_subs FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^Subcommands:")
      set(in_subs TRUE)
    elseif(line MATCHES "^[A-Z]")
      set(in_subs FALSE)
    elseif(in_subs AND line MATCHES "^  ([a-z0-9]+) ")
      list(APPEND subs ${CMAKE_MATCH_1})
    endif()
    if(line MATCHES "^  (-[-a-zA-Z0-9,]+)")
      string(REPLACE "," ";" names "${CMAKE_MATCH_1}")
      list(APPEND opts ${names})
    endif()
    # A positional of a few choices ("OPERATION TEXT:{escape,unescape,...}") completes them.
    if(line MATCHES "^  [A-Z]+ [A-Z]+:\\{([a-z0-9,]+)\\}")
      string(REPLACE "," ";" names "${CMAKE_MATCH_1}")
      list(APPEND opts ${names})
    endif()
  endforeach()
  set(${subcommands} "${subs}" PARENT_SCOPE)
  set(${options} "${opts}" PARENT_SCOPE)
endfunction()

# roff: backslashes doubled as \e, and a line that begins with "." or "'" kept as text.
function(roff out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(man ".TH QDTOOL 1 \"\" \"qdtool ${VERSION}\" \"VIVozuZar\"\n.SH NAME\nqdtool \\- common messages and dictionaries of VIVozuZar\n.SH DESCRIPTION\nEach command's help, as \\fBqdtool\\fR \\fIcommand\\fR \\fB\\-\\-help\\fR shows it.\n")
set(cases "")
# The commands to show, each as the words after qdtool ("-" for qdtool itself: a list cannot hold
# an empty entry).
set(queue "-")
while(queue)
  list(POP_FRONT queue entry)
  set(path "")
  if(NOT entry STREQUAL "-")
    string(REPLACE ":" " " path "${entry}")
  endif()
  help_of(text "${path}")
  parts("${text}" subs opts)
  roff(body "${text}")
  string(STRIP "qdtool ${path}" title)
  string(APPEND man ".SH \"${title}\"\n.nf\n${body}.fi\n")
  # The completion: after these words, these subcommands and options.
  string(REPLACE ";" " " words "${subs};${opts}")
  string(STRIP "${words}" words)
  string(APPEND cases "    \"${path}\") words=\"${words}\" ;;\n")
  foreach(sub IN LISTS subs)
    string(STRIP "${path} ${sub}" next)
    string(REPLACE " " ":" next "${next}")
    list(APPEND queue "${next}")
  endforeach()
endwhile()
file(WRITE ${MAN} "${man}")

file(WRITE ${COMPLETION} "# bash completion of qdtool: its subcommands and the options of each, from its help.
_qdtool() {
  local path=\"\" i word words
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=\${COMP_WORDS[i]}
    [[ \$word == -* ]] && continue
    case \"\${path:+\$path }\$word\" in
${cases}      *) continue ;;
    esac
    path=\"\${path:+\$path }\$word\"
  done
  case \"\$path\" in
${cases}    *) words=\"\" ;;
  esac
  COMPREPLY=(\$(compgen -W \"\$words\" -- \"\${COMP_WORDS[COMP_CWORD]}\"))
  # A word that is no subcommand or option may be a file.
  [[ \${#COMPREPLY[@]} -eq 0 ]] && COMPREPLY=(\$(compgen -f -- \"\${COMP_WORDS[COMP_CWORD]}\"))
  return 0
}
complete -F _qdtool qdtool
")
