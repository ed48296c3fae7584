# bash completion for kelvo: the options, and file names wherever a file
# may be named (after -f, after --file=, as an argument, everything after --).
_kelvo() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=""
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  local IFS=$'\n'
  COMPREPLY=()

  # bash splits "--file=name" at the "=" when "=" is a word break (the
  # default): the value is then the word after a lone "=".
  if [[ $cur == = ]]; then
    prev=$prev=
    cur=""
  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
    prev=${COMP_WORDS[COMP_CWORD - 2]}=
  fi
  case $prev in
  -e | --expression=) return 0 ;;  # an expression: nothing to offer
  -f | --file=)
    COMPREPLY=($(compgen -f -- "$cur"))
    return 0
    ;;
  esac
  if [[ $cur == --expression=* ]]; then
    return 0
  fi
  if [[ $cur == --file=* ]]; then
    COMPREPLY=($(compgen -f -P --file= -- "${cur#--file=}"))
    return 0
  fi

  # After "--" every argument is a file name, even one starting with "-".
  local i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
    -e | -f) ((i++)) ;;
    --)
      COMPREPLY=($(compgen -f -- "$cur"))
      return 0
      ;;
    esac
  done

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W $'-e\n-f\n-h\n-V\n--expression=\n--file=\n--help\n--version\n--' -- "$cur"))
    # Options are no file names: quoted as one, "--file=" would become
    # "--file\=", after which nothing completes. An option that takes its
    # value after "=" goes on in the same word.
    compopt +o filenames 2>/dev/null
    if [[ ${#COMPREPLY[@]} == 1 && ${COMPREPLY[0]} == *= ]]; then
      compopt -o nospace 2>/dev/null
    fi
    return 0
  fi
  COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -F _kelvo kelvo
