# Loaded by the engine from tessel's folder: before the engine opens a video's file, asks the
# window over its claims socket whether this worker may write it. One plugin, run in the
# engine, in place of a program started for every video.
import os
import socket
import sys
import threading
import time
from urllib.parse import quote

from yt_dlp.postprocessor.common import PostProcessor
from yt_dlp.utils import DownloadCancelled
from yt_dlp.version import __version__

ANSWER_WAIT_S = 10
# The first engine that loads its plugins after reading its options, not as it starts.
FIRST_PLUGIN_FOLDER_ENGINE = '2024.10.22'


def _in_background(work):
    threading.Thread(target=work, daemon=True).start()


def _compile_url_patterns():
    # Matching an address compiles every extractor's pattern it tries, about 1,900 for a site
    # none knows: done while the engine kept ready waits for its options, not after the click.
    try:
        from yt_dlp.extractor import gen_extractor_classes
        extractors = list(gen_extractor_classes())
    except Exception:
        return
    for extractor in extractors:
        try:
            extractor.suitable('https://tessel.invalid/')
        except Exception:
            pass


def _ask_ffmpeg_version(downloader):
    # The engine asks ffmpeg its version before it chooses a format, and waits for it: asked
    # here, on another thread, as the engine starts, the answer is ready when the engine needs
    # it.
    try:
        from yt_dlp.postprocessor.ffmpeg import FFmpegPostProcessor
        FFmpegPostProcessor(downloader)._version
    except Exception:
        pass


if os.environ.get('TESSEL_ENGINE_KEPT_READY') and __version__ < FIRST_PLUGIN_FOLDER_ENGINE:
    _in_background(_compile_url_patterns)


def _read_line(read):
    answer = b''
    while not answer.endswith(b'\n'):
        piece = read(4096)
        if not piece:
            break
        answer += piece
    return answer


def _open_pipe(address):
    # Every instance of the window's pipe may be busy with another engine's claim a moment.
    deadline = time.monotonic() + ANSWER_WAIT_S
    while True:
        try:
            return open(address, 'r+b', buffering=0)
        except OSError as error:
            if getattr(error, 'winerror', None) != 231 or time.monotonic() > deadline:
                raise
            time.sleep(0.01)


def _ask(address, request):
    if sys.platform == 'win32':
        # The window's named pipe, opened as a file.
        with _open_pipe(address) as pipe:
            pipe.write(request)
            return _read_line(pipe.read)
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
        connection.settimeout(ANSWER_WAIT_S)
        connection.connect(address)
        connection.sendall(request)
        return _read_line(connection.recv)


class TesselClaimPP(PostProcessor):
    def __init__(self, downloader=None, worker='0', **kwargs):
        super().__init__(downloader)
        self._worker = worker.encode('ascii')
        _in_background(lambda: _ask_ffmpeg_version(downloader))

    def run(self, info):
        # The window shows a live stream's row as such, and Stop has it finished, not killed.
        if info.get('is_live'):
            self._downloader.to_screen('[live] The stream is downloaded as it comes, until it '
                                       'ends or is stopped')
        # The engine names the file relative to the folder it saves into, its working folder.
        folder = os.getcwd()
        path = os.path.join(folder, info.get('filepath') or info['_filename'])
        request = b'\n'.join((self._worker, quote(os.fsencode(path), safe='').encode('ascii'),
                              quote(os.fsencode(folder), safe='').encode('ascii'), b''))
        try:
            answer = _ask(os.environ['TESSEL_CLAIMS'], request).decode('utf-8', 'replace')
            reason = 'the window gave no answer'
        except (OSError, KeyError) as error:
            answer, reason = '', error
        if not answer.endswith('\n'):
            answer = 'ERROR: cannot ask tessel whether another download writes "%s": %s\n' % (
                path, reason)
        if answer != 'ok\n':
            # The answer is the line that says why; the engine stops before it opens the file.
            self._downloader.to_stderr(answer.rstrip('\n'))
            raise DownloadCancelled('not written: ' + path)
        return [], info
