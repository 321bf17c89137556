#!/usr/bin/python3
# Stands in for yt-dlp on a page of PLAYLIST_VIDEOS videos, printing what yt-dlp 2023.03.04
# prints for one (its generic extractor, without --newline: each progress line a write of its
# own, begun with a carriage return). Every video but the last is done at once; the file
# PLAYLIST_READY is made then. Once the file PLAYLIST_GO is there, the last video prints
# PLAYLIST_MESSAGES progress lines, and the file PLAYLIST_DONE is made when all are written.
import os
import sys
import time

if sys.argv[1:] == ['--version']:
    print('2023.03.04')
    sys.exit(0)
sys.stdin.read()  # the options tessel gives
videos = int(os.environ['PLAYLIST_VIDEOS'])
messages = int(os.environ['PLAYLIST_MESSAGES'])


def say(text):
    os.write(1, text.encode())


def made(variable):
    open(os.environ[variable], 'w').close()


say('[generic] Extracting URL: http://127.0.0.1/page.html\n')
say('[download] Downloading playlist: Clips\n')
say('[generic] Playlist Clips: Downloading %d items of %d\n' % (videos, videos))
for item in range(1, videos + 1):
    say('[download] Downloading item %d of %d\n' % (item, videos))
    say('[info] page-%d: Downloading 1 format(s): 0\n' % item)
    say('[download] Destination: Clips (%d) [page-%d].mp4\n' % (item, item))
    if item < videos:
        say('\r[download] 100%% of    2.93KiB in 00:00:00 at 1.42MiB/s\n')
        continue
    made('PLAYLIST_READY')
    while not os.path.exists(os.environ['PLAYLIST_GO']):
        time.sleep(0.01)
    for message in range(messages):
        say('\r[download] %5.1f%% of   97.66MiB at    2.75MiB/s ETA 00:30' %
            (99.9 * message / messages))
    say('\r[download] 100%% of   97.66MiB in 00:00:30 at 3.25MiB/s\n')
say('[download] Finished downloading playlist: Clips\n')
made('PLAYLIST_DONE')
