; The Windows installer: the programs in Program Files\surveyline\bin, the template layer in
; share\surveyline\NewData (so the installed program never takes its own folder for the data
; folder; the users' work folders stay in %LOCALAPPDATA%\surveyline), the documents in doc, the
; bin folder on the user's PATH, and an uninstaller that removes exactly that.
;
; Built by tools/windows-package.sh:
;   makensis -DVERSION=<project version> -DRELEASE=1 -DSTAGE=<staged layout> -DOUTFILE=<installer> surveyline.nsi

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!ifndef VERSION | RELEASE | STAGE | OUTFILE
  !error "define VERSION, RELEASE, STAGE and OUTFILE"
!endif

!include MUI2.nsh
!include LogicLib.nsh
!include x64.nsh
!include WinMessages.nsh
!include WordFunc.nsh

!define PRODUCT "surveyline"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; Where Windows keeps the user's own PATH (REG_EXPAND_SZ or REG_SZ).
!define ENV_KEY "Environment"
; advapi32 values for reading the PATH's size without reading it.
!define HKEY_CURRENT_USER 0x80000001
!define KEY_QUERY_VALUE 0x0001
!define ERROR_SUCCESS 0
!define REG_SZ 1
!define REG_EXPAND_SZ 2

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}-${RELEASE}"

VIProductVersion "${VERSION}.${RELEASE}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}-${RELEASE}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}.${RELEASE}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} installer"
VIAddVersionKey /LANG=0 "CompanyName" "the surveyline authors"
VIAddVersionKey /LANG=0 "LegalCopyright" "the surveyline authors"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_LICENSE "${STAGE}\doc\copyright.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

LangString PathTooLong ${LANG_ENGLISH} "Your PATH is longer than this installer can edit without \
  cutting it. It was left as it is: add $INSTDIR\bin to it yourself to run surveyline by name."
LangString PathTooLong ${LANG_JAPANESE} "PATH が長すぎるため、切り詰めずに編集できません。PATH は変更していません。\
  surveyline を名前で実行するには、$INSTDIR\bin をご自分で PATH に追加してください。"
LangString PathTooLongUn ${LANG_ENGLISH} "Your PATH is longer than this uninstaller can edit \
  without cutting it. It was left as it is: remove $INSTDIR\bin from it yourself."
LangString PathTooLongUn ${LANG_JAPANESE} "PATH が長すぎるため、切り詰めずに編集できません。PATH は変更していません。\
  $INSTDIR\bin をご自分で PATH から削除してください。"

Var PathValue  ; the user's PATH as read
Var PathType   ; its registry type, kept when it is written back
Var PathFits   ; 1 when the PATH plus one more entry fits in a string of NSIS_MAX_STRLEN

; Reads the user's PATH into $PathValue and $PathType, and sets $PathFits. ReadRegStr cuts a
; value at NSIS_MAX_STRLEN characters (1,024 in Debian's makensis) without saying so, and
; writing a cut value back would lose the user's entries: the size is asked first.
!macro ReadUserPath un
Function ${un}ReadUserPath
  StrCpy $PathValue ""
  StrCpy $PathType ${REG_EXPAND_SZ}
  StrCpy $PathFits 1
  System::Call 'advapi32::RegOpenKeyExW(p ${HKEY_CURRENT_USER}, w "${ENV_KEY}", i 0, i ${KEY_QUERY_VALUE}, *p .r1) i .r0'
  ${If} $0 != ${ERROR_SUCCESS}
    Return
  ${EndIf}
  System::Call 'advapi32::RegQueryValueExW(p r1, w "Path", p 0, *i .r2, p 0, *i 0 r3) i .r0'
  System::Call 'advapi32::RegCloseKey(p r1)'
  ${If} $0 != ${ERROR_SUCCESS}
    Return  ; no PATH of the user's own yet
  ${EndIf}
  ${If} $2 != ${REG_SZ}
  ${AndIf} $2 != ${REG_EXPAND_SZ}
    StrCpy $PathFits 0  ; not a string: not ours to rewrite
    Return
  ${EndIf}
  StrCpy $PathType $2
  ; $3 is the size in bytes (UTF-16, with the terminating null); room is left for
  ; ";<install folder>\bin" and the terminator.
  IntOp $3 $3 / 2
  StrLen $4 "$INSTDIR\bin"
  IntOp $3 $3 + $4
  IntOp $3 $3 + 2
  ${If} $3 > ${NSIS_MAX_STRLEN}
    StrCpy $PathFits 0
    Return
  ${EndIf}
  ReadRegStr $PathValue HKCU "${ENV_KEY}" "Path"
FunctionEnd
!macroend
!insertmacro ReadUserPath ""
!insertmacro ReadUserPath "un."

!macro WriteUserPath
  ${If} $PathValue == ""
    DeleteRegValue HKCU "${ENV_KEY}" "Path"
  ${ElseIf} $PathType == ${REG_SZ}
    WriteRegStr HKCU "${ENV_KEY}" "Path" $PathValue
  ${Else}
    WriteRegExpandStr HKCU "${ENV_KEY}" "Path" $PathValue
  ${EndIf}
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
!macroend

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "surveyline needs 64-bit Windows." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "surveyline"
  SetOutPath "$INSTDIR\bin"
  File "${STAGE}\bin\surveyline.exe"
  File "${STAGE}\bin\surveyline-dump.exe"
  SetOutPath "$INSTDIR\share\surveyline\NewData"
  File "${STAGE}\share\surveyline\NewData\*.*"
  SetOutPath "$INSTDIR\doc"
  File "${STAGE}\doc\*.*"
  ; The message catalogues, when the build has them (tools/windows-package.sh writes this).
  !include "${STAGE}\install-files.nsh"
  SetOutPath "$INSTDIR"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}-${RELEASE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "the surveyline authors"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  ; The bin folder on the user's PATH, once; the uninstaller takes it off only if it was put
  ; there here.
  Call ReadUserPath
  ${If} $PathFits == 0
    DetailPrint "$(PathTooLong)"
    MessageBox MB_ICONINFORMATION "$(PathTooLong)" /SD IDOK
  ${Else}
    ${WordFind} ";$PathValue;" ";$INSTDIR\bin;" "E*" $0
    ${If} ${Errors}
      ${If} $PathValue == ""
        StrCpy $PathValue "$INSTDIR\bin"
      ${Else}
        StrCpy $PathValue "$PathValue;$INSTDIR\bin"
      ${EndIf}
      !insertmacro WriteUserPath
      WriteRegDWORD HKLM "${UNINSTALL_KEY}" "AddedToPath" 1
    ${EndIf}
  ${EndIf}
SectionEnd

Section "Uninstall"
  ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "AddedToPath"
  ${If} $0 == 1
    Call un.ReadUserPath
    ${If} $PathFits == 0
      DetailPrint "$(PathTooLongUn)"
      MessageBox MB_ICONINFORMATION "$(PathTooLongUn)" /SD IDOK
    ${Else}
      ; Every entry that is the bin folder goes; the others stay in their order.
      ${un.WordReplace} ";$PathValue;" ";$INSTDIR\bin;" ";" "+" $1
      StrCpy $1 $1 "" 1   ; the leading ";" added above
      StrCpy $1 $1 -1     ; and the trailing one
      StrCpy $PathValue $1
      !insertmacro WriteUserPath
    ${EndIf}
  ${EndIf}

  ; What the installer put here, by name: anything the user added stays (RMDir without /r
  ; leaves a folder that is not empty). The users' data folder is elsewhere and untouched.
  Delete "$INSTDIR\bin\surveyline.exe"
  Delete "$INSTDIR\bin\surveyline-dump.exe"
  RMDir "$INSTDIR\bin"
  !include "${STAGE}\uninstall-files.nsh"
  RMDir "$INSTDIR\share\surveyline\NewData"
  RMDir "$INSTDIR\share\surveyline"
  RMDir "$INSTDIR\share"
  RMDir "$INSTDIR\doc"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
