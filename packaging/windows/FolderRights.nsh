; How the setup program judges the rights on an existing folder for an installation for all users,
; as Windows reports them; included by the setup program's template and by the test that gives it
; folders' rights (tests/win32/folder_rights.nsi).

; The rights on a folder that let someone put files in it, rename or remove it, or change its
; permissions: FILE_ADD_FILE, FILE_ADD_SUBDIRECTORY, FILE_WRITE_EA, FILE_DELETE_CHILD, DELETE,
; WRITE_DAC, WRITE_OWNER, GENERIC_ALL, GENERIC_WRITE.
!define FOLDER_WRITE_RIGHTS 0x500D0056

; Sets $8 to 1 when the SID at $7 is SYSTEM, Administrators, TrustedInstaller or CREATOR OWNER (which
; stands for whoever makes a file inside, and only administrators can), to 0 otherwise.
Function SidIsAdministrators
  StrCpy $8 0
  System::Call 'advapi32::ConvertSidToStringSidW(p r7, *p .R7) i .R8'
  ${If} $R8 <> 0
    System::Call 'kernel32::lstrcpynW(w .R8, p R7, i ${NSIS_MAX_STRLEN})'
    System::Call 'kernel32::LocalFree(p R7)'
    ${If} $R8 == "S-1-5-18"
    ${OrIf} $R8 == "S-1-5-32-544"
    ${OrIf} $R8 == "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"
    ${OrIf} $R8 == "S-1-3-0"
      StrCpy $8 1
    ${EndIf}
  ${EndIf}
FunctionEnd

; Sets $0 to 1 when a folder whose owner is the SID at $4 and whose DACL is at $5 (0 for none) is one
; that only administrators can change: owned by SYSTEM, Administrators or TrustedInstaller, and allowing
; no one else to write in it, rename it or change its permissions; to 0 otherwise, or when that cannot
; be told. Changes $1, $2, $4, $7, $8, $9, $R7 and $R8.
Function SecurityIsForAdministratorsOnly
  StrCpy $0 0
  StrCpy $7 $4
  Call SidIsAdministrators
  ${If} $8 = 1
  ${AndIf} $5 P<> 0 ; a folder without a DACL lets everyone do anything
    StrCpy $0 1
    ; The ACL's header: revision, padding, size, number of entries.
    System::Call '*$5(&i1, &i1, &i2, &i2 .r9)'
    StrCpy $1 0
    ${DoWhile} $1 < $9
      System::Call 'advapi32::GetAce(p r5, i r1, *p .r2) i .r8'
      ${If} $8 = 0
        StrCpy $0 0
        ${ExitDo}
      ${EndIf}
      ; The entry's header (type, flags, size) and its access mask; the SID follows.
      System::Call '*$2(&i1 .r8, &i1, &i2, i .r4)'
      ${If} $8 = 0 ; ACCESS_ALLOWED_ACE_TYPE
        IntOp $4 $4 & ${FOLDER_WRITE_RIGHTS}
        ${If} $4 <> 0
          IntPtrOp $7 $2 + 8
          Call SidIsAdministrators
          ${If} $8 <> 1
            StrCpy $0 0
            ${ExitDo}
          ${EndIf}
        ${EndIf}
      ${ElseIf} $8 <> 1 ; anything but a plain allowing or denying entry cannot be judged here
        StrCpy $0 0
        ${ExitDo}
      ${EndIf}
      IntOp $1 $1 + 1
    ${Loop}
  ${EndIf}
FunctionEnd
