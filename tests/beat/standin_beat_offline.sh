#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A stand-in for beat_offline with its interface (FILE.wav in, one beat time in seconds
# per line out; --clock refused), for working on the scoring where the tool is not built:
#   LUMIROUTE_BEAT_OFFLINE=tests/beat/standin_beat_offline.sh tests/beat/offline_table.sh
[ "$1" = --clock ] && { echo "standin: no beat clock" >&2; exit 2; }
exec aubiotrack -i "$1"
