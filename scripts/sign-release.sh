#!/usr/bin/env bash
# Signs a release of the program for the self-update and says what to publish.
#
#   scripts/sign-release.sh VERSION FILE      e.g. scripts/sign-release.sh 6.74 dist/vomu.exe
#
# Writes FILE.minisig (minisign's format, the file's BLAKE2b-512 hash signed with Ed25519) whose
# trusted comment names VERSION: the program installs a file only when its signature verifies
# with the release key compiled into it and names the version the release record publishes.
#
# The secret key never enters the repository: ${CENLU_RELEASE_KEY:-~/.minisign/cenlu-release.key}
# (minisign asks for its password when it has one). The signature is checked against the public
# key the program carries, src/app/release_key.pub (CENLU_RELEASE_PUBKEY names another, for
# tests), so a release signed with any other key is caught here and not by every installation.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
KEY=${CENLU_RELEASE_KEY:-$HOME/.minisign/cenlu-release.key}
PUB=${CENLU_RELEASE_PUBKEY:-$ROOT/src/app/release_key.pub}

die() {
  echo "sign-release: $*" >&2
  exit 1
}

[[ $# -eq 2 ]] || die "usage: scripts/sign-release.sh VERSION FILE"
VERSION=$1
FILE=$2
# The record stores the version as a number; the program compares the two as numbers.
[[ $VERSION =~ ^[0-9]+(\.[0-9]+)?$ ]] || die "VERSION must be a number such as 6.74, not '$VERSION'"
[[ -f $FILE ]] || die "no file $FILE"
command -v minisign >/dev/null || die "minisign is missing (apt-get install minisign)"
[[ -f $KEY ]] || die "no secret key at $KEY (CENLU_RELEASE_KEY names another)"
[[ -f $PUB ]] || die "no public key at $PUB"
case "$(realpath "$KEY")/" in
"$ROOT"/*) die "the secret key $KEY lies inside the repository: keep it outside" ;;
esac

SIG=$FILE.minisig
rm -f -- "$SIG"
minisign -S -s "$KEY" -m "$FILE" -x "$SIG" -c "cenlu $VERSION release signature" \
  -t "cenlu version:$VERSION timestamp:$(date -u +%s)" >/dev/null ||
  die "minisign could not sign $FILE"
if ! minisign -V -q -p "$PUB" -m "$FILE" -x "$SIG"; then
  rm -f -- "$SIG"
  die "the signature does not verify with $PUB: $KEY is not the release key the program carries"
fi

HASH=$(sha256sum -- "$FILE" | cut -d' ' -f1)
cat <<EOF
signed:  $SIG
sha256:  $HASH
Publish, in this order:
  1. upload $FILE as web/vomu.exe and $SIG as web/vomu.exe.minisig to both update FTP servers;
  2. then the record, in one statement:
     UPDATE up SET version=$VERSION, w='change 1|change 2', sha256='$HASH' WHERE v='vo_mu';
EOF
