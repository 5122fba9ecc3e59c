@ECHO OFF
REM NODE.BAT -- a DOS node asks the Brevix/2 server for a file and shows the answer.
REM   NODE 1 @3 D:\GAMES\DOOM.ZIP
REM Drives (see DOSBOX.CONF): S: the server directory; F: the nodes' answer
REM directories, under the SAME letter the server's drives.cfg gives them,
REM since the request names them (COMPATH F:\NODE1); C: the node itself.
IF "%1"=="" GOTO USAGE
SET ANSWERS=F:\NODE%1
IF NOT EXIST %ANSWERS%\NUL MD %ANSWERS%
IF EXIST %ANSWERS%\RESPONSE.FLG DEL %ANSWERS%\RESPONSE.FLG
IF EXIST %ANSWERS%\STARTDL.FLG DEL %ANSWERS%\STARTDL.FLG

REM Written under a temporary name on the server's drive and renamed THERE:
REM the server never reads half a request. REN cannot move a file to another
REM drive (DOSBox leaves the file where it was), so the .TMP is made on S:.
ECHO COMPATH %ANSWERS%> S:\NODE%1.TMP
ECHO BPS 28800>> S:\NODE%1.TMP
ECHO COPY %2 %3 %ANSWERS%\>> S:\NODE%1.TMP
REN S:\NODE%1.TMP NODE%1.BVX
ECHO Request NODE%1.BVX sent; waiting for the server...

:WAIT
REM DOSBox keeps a cached listing of each mounted drive, and RESCAN refreshes
REM only the CURRENT drive: switch to each drive we look at, RESCAN there,
REM and come back. Without it RESPONSE.FLG is never seen.
S:
RESCAN > NUL
F:
RESCAN > NUL
C:
IF EXIST %ANSWERS%\STARTDL.FLG GOTO STARTDL
IF EXIST %ANSWERS%\RESPONSE.FLG GOTO ANSWER
REM A second's pause (DOSBox's CHOICE; any pause will do).
CHOICE /N /C:Y /T:Y,1 > NUL
GOTO WAIT

:STARTDL
ECHO The download may start:
TYPE %ANSWERS%\STARTDL.FLG
DEL %ANSWERS%\STARTDL.FLG
GOTO WAIT

:ANSWER
TYPE %ANSWERS%\RESPONSE.FLG
DEL %ANSWERS%\RESPONSE.FLG
GOTO END

:USAGE
ECHO usage: NODE number [@disc] file       e.g. NODE 1 @3 D:\GAMES\DOOM.ZIP
:END
