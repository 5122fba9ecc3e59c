@ECHO OFF
REM NODE.BAT -- a DOS node of a Brevix/2 server: sends a request, waits for
REM the answer and shows it. For DOSBox 0.74 and MS-DOS 6 or later.
REM   NODE 1 COPY @3 D:\GAMES\DOOM.ZIP   a file of the disc library into F:\NODE1\
REM   NODE 1 SEND SHELL.REQ              the request lines of a file: SHELL.REQ,
REM                                      CHECK.REQ and EVENT.REQ are examples
REM   NODE 1 WAIT                        wait for the next answer (an event's)
REM What it shows is also kept in C:\NODE1.LOG (DOSBox cannot redirect the
REM output of a batch file that redirects within).
REM Drives (see DOSBOX.CONF): S: the server directory; F: the nodes' answer
REM directories under the letter the server's drives.cfg gives them, since
REM the request names them (COMPATH F:\NODE1); C: this node.
REM The sysop makes F:\NODEn on the server, writable for the server's user:
REM a directory made here would be DOSBox's own, and the server could not
REM answer into it.
REM SET NODEWAIT=xxx waits three minutes for an answer (one x a minute; ten
REM minutes when it is not set).
IF "%2"=="" GOTO USAGE
SET ANSWERS=F:\NODE%1
SET REQUEST=NODE%1
SET LOG=C:\NODE%1.LOG
SET LIMIT=%NODEWAIT%
IF "%LIMIT%"=="" SET LIMIT=xxxxxxxxxx
SET DOSBOX=
IF EXIST Z:\RESCAN.COM SET DOSBOX=Y
ECHO NODE %1 %2 %3 %4> %LOG%
SET NEXT=START
GOTO RESCAN

:START
IF NOT EXIST %ANSWERS%\NUL GOTO NODIR
IF "%2"=="WAIT" GOTO WAIT
IF "%2"=="wait" GOTO WAIT
IF NOT EXIST %ANSWERS%\RESPONSE.FLG GOTO CLEAN
ECHO An earlier answer that was not collected:
ECHO An earlier answer that was not collected:>> %LOG%
TYPE %ANSWERS%\RESPONSE.FLG
TYPE %ANSWERS%\RESPONSE.FLG>> %LOG%
DEL %ANSWERS%\RESPONSE.FLG
:CLEAN
IF EXIST %ANSWERS%\STARTDL.FLG DEL %ANSWERS%\STARTDL.FLG
IF EXIST %ANSWERS%\EVENT.FLG DEL %ANSWERS%\EVENT.FLG
IF EXIST %ANSWERS%\SHELL.OUT DEL %ANSWERS%\SHELL.OUT
IF EXIST S:\%REQUEST%.BVX GOTO BUSY
IF "%2"=="COPY" GOTO COPY
IF "%2"=="copy" GOTO COPY
IF "%2"=="SEND" GOTO SEND
IF "%2"=="send" GOTO SEND
GOTO USAGE

:COPY
IF "%3"=="" GOTO USAGE
ECHO COMPATH %ANSWERS%> S:\%REQUEST%.TMP
ECHO BPS 28800>> S:\%REQUEST%.TMP
IF "%4"=="" ECHO COPY %3 %ANSWERS%\>> S:\%REQUEST%.TMP
IF NOT "%4"=="" ECHO COPY %3 %4 %ANSWERS%\>> S:\%REQUEST%.TMP
GOTO RENAME

:SEND
IF "%3"=="" GOTO USAGE
IF NOT EXIST %3 GOTO NOFILE
ECHO COMPATH %ANSWERS%> S:\%REQUEST%.TMP
ECHO BPS 28800>> S:\%REQUEST%.TMP
TYPE %3>> S:\%REQUEST%.TMP

REM The server reads only whole requests: the request is written under a
REM temporary name and renamed when complete. REN renames on the current
REM drive only (DOSBox renames nothing, and says nothing, otherwise), so it
REM runs on S:.
:RENAME
S:
REN %REQUEST%.TMP %REQUEST%.BVX
C:
IF EXIST S:\%REQUEST%.TMP GOTO NOTSENT
ECHO Request %REQUEST%.BVX sent; waiting for the server...
ECHO Request %REQUEST%.BVX sent; waiting for the server...>> %LOG%
IF EXIST S:\NOSERVER.FLG GOTO DOWN

REM Polls about once a second: CHOICE's time-out under MS-DOS; under DOSBox,
REM whose CHOICE has none, a read of its dummy COM4, which gives up after a
REM second (DOSBOX.CONF: serial4=dummy).
:WAIT
SET MINUTES=
:MINUTE
SET TENS=
:TEN
SET POLLS=
:POLL
SET NEXT=LOOK
GOTO RESCAN
:LOOK
IF EXIST %ANSWERS%\STARTDL.FLG GOTO STARTDL
IF EXIST %ANSWERS%\EVENT.FLG GOTO EVENT
IF EXIST %ANSWERS%\RESPONSE.FLG GOTO ANSWER
IF EXIST S:\NOSERVER.FLG GOTO DOWN
IF "%DOSBOX%"=="Y" TYPE COM4 > NUL
IF NOT "%DOSBOX%"=="Y" CHOICE /N /C:Y /T:Y,1 > NUL
SET POLLS=%POLLS%x
IF NOT "%POLLS%"=="xxxxxxxxxx" GOTO POLL
SET TENS=%TENS%x
IF NOT "%TENS%"=="xxxxxx" GOTO TEN
SET MINUTES=%MINUTES%x
IF NOT "%MINUTES%"=="%LIMIT%" GOTO MINUTE
ECHO No answer from the server in time. It may still come: NODE %1 WAIT
ECHO waits again. A server that was killed leaves no S:\NOSERVER.FLG.
ECHO No answer from the server in time.>> %LOG%
GOTO END

REM DOSBox keeps a listing of each mounted drive, and RESCAN refreshes only
REM the current drive's: each drive looked at is rescanned on itself.
:RESCAN
IF NOT "%DOSBOX%"=="Y" GOTO %NEXT%
F:
RESCAN > NUL
S:
RESCAN > NUL
C:
GOTO %NEXT%

:STARTDL
ECHO The download may start:
ECHO The download may start:>> %LOG%
TYPE %ANSWERS%\STARTDL.FLG
TYPE %ANSWERS%\STARTDL.FLG>> %LOG%
DEL %ANSWERS%\STARTDL.FLG
GOTO POLL

:EVENT
ECHO The server keeps the request as event number
ECHO The server keeps the request as event number>> %LOG%
TYPE %ANSWERS%\EVENT.FLG
TYPE %ANSWERS%\EVENT.FLG>> %LOG%
DEL %ANSWERS%\EVENT.FLG
ECHO.
ECHO.>> %LOG%
ECHO Its answers come when it runs: NODE %1 WAIT shows the next one.
GOTO END

:ANSWER
TYPE %ANSWERS%\RESPONSE.FLG
TYPE %ANSWERS%\RESPONSE.FLG>> %LOG%
DEL %ANSWERS%\RESPONSE.FLG
IF NOT EXIST %ANSWERS%\SHELL.OUT GOTO END
ECHO What the SHELL line wrote to %ANSWERS%\SHELL.OUT:
ECHO What the SHELL line wrote to %ANSWERS%\SHELL.OUT:>> %LOG%
TYPE %ANSWERS%\SHELL.OUT
TYPE %ANSWERS%\SHELL.OUT>> %LOG%
DEL %ANSWERS%\SHELL.OUT
GOTO END

:NODIR
ECHO %ANSWERS% does not exist. The sysop makes it on the server, writable
ECHO for the server's user (README: DOS nodes under DOSBox).
ECHO %ANSWERS% does not exist.>> %LOG%
GOTO END
:BUSY
ECHO S:\%REQUEST%.BVX is still waiting: the server has not taken the last
ECHO request yet. Nothing was sent.
ECHO S:\%REQUEST%.BVX is still waiting. Nothing was sent.>> %LOG%
GOTO END
:NOFILE
ECHO %3 does not exist: NODE %1 SEND names a file of request lines.
ECHO %3 does not exist.>> %LOG%
GOTO END
:NOTSENT
DEL S:\%REQUEST%.TMP
ECHO S:\%REQUEST%.TMP could not be renamed to %REQUEST%.BVX: nothing was sent.
ECHO S:\%REQUEST%.TMP could not be renamed: nothing was sent.>> %LOG%
GOTO END
:DOWN
ECHO The server is not running (S:\NOSERVER.FLG). The request waits for its
ECHO next start; NODE %1 WAIT waits for the answer.
ECHO The server is not running (S:\NOSERVER.FLG).>> %LOG%
GOTO END
:USAGE
ECHO usage: NODE number COPY [@disc] file    e.g. NODE 1 COPY @3 D:\GAMES\DOOM.ZIP
ECHO        NODE number SEND requestfile     e.g. NODE 1 SEND SHELL.REQ
ECHO        NODE number WAIT
:END
SET ANSWERS=
SET REQUEST=
SET LOG=
SET LIMIT=
SET DOSBOX=
SET NEXT=
SET MINUTES=
SET TENS=
SET POLLS=
