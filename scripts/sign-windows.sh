#!/usr/bin/env bash
# Signs Windows programs in place (Authenticode, SHA-256) with Debian's osslsigncode, with the
# certificate and key that the environment names:
#   ZUMBREL_SIGN_CERT            the certificate, and any intermediate ones after it (PEM)
#   ZUMBREL_SIGN_KEY             its private key (PEM, not encrypted)
#   ZUMBREL_SIGN_TIMESTAMP_URL   optional: a time-stamping authority (RFC 3161), whose stamp keeps
#                                the signature valid after the certificate expires
# Usage: scripts/sign-windows.sh PROGRAM.exe...
# build-windows.sh and the package target (for the programs, the setup program and the uninstaller
# inside it) call it when the certificate and key are given; a signature already there is replaced.
set -euo pipefail
if [ -z "${ZUMBREL_SIGN_CERT:-}" ] || [ -z "${ZUMBREL_SIGN_KEY:-}" ]; then
    echo "sign-windows.sh: ZUMBREL_SIGN_CERT and ZUMBREL_SIGN_KEY must name the certificate and its key" >&2
    exit 2
fi
timestamp=()
if [ -n "${ZUMBREL_SIGN_TIMESTAMP_URL:-}" ]; then
    timestamp=(-ts "$ZUMBREL_SIGN_TIMESTAMP_URL")
fi
for program in "$@"; do
    # A new file beside the program (osslsigncode writes no file that exists), so that a failure
    # leaves the program as it was.
    signed=$(mktemp -u "$program.XXXXXX")
    if ! output=$(osslsigncode sign -certs "$ZUMBREL_SIGN_CERT" -key "$ZUMBREL_SIGN_KEY" -h sha256 -n Zumbrel \
        "${timestamp[@]}" -in "$program" -out "$signed" 2>&1); then
        rm -f "$signed"
        echo "sign-windows.sh: could not sign $program:" >&2
        echo "$output" >&2
        exit 1
    fi
    chmod --reference="$program" "$signed"
    mv -f "$signed" "$program"
done
