# Sourced by the shell checks. missing_tool NAME: reports that NAME is not
# installed and ends the check as skipped (77), or as failed under CI (the
# environment variable CI set to anything but "", "0" or "false"), where
# every check must run.
missing_tool() {
    echo "$1 is not installed"
    case ${CI:-} in
        ''|0|false) exit 77 ;;
    esac
    echo "CI runs every check"
    exit 1
}
