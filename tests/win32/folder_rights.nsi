; Not a test on its own: folder_rights.sh runs it. Judges the rights that its command line gives in
; SDDL as the setup program judges an existing folder's for an installation for all users (the same
; FolderRights.nsh), as if Windows had reported them for the folder. Its exit status: 1 where the
; setup program would take the folder, 0 where it would refuse it, 2 for a command line that is no
; security descriptor.
Target amd64-unicode
!include LogicLib.nsh
!include FileFunc.nsh
!include "${FOLDER_RIGHTS}"

Name "folder_rights"
OutFile "${OUT}"
RequestExecutionLevel user
SilentInstall silent

Section
  ${GetParameters} $3
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w r3, i 1, *p .r6, p 0) i .r1'
  ${If} $1 = 0
    SetErrorLevel 2
    Return
  ${EndIf}
  System::Call 'advapi32::GetSecurityDescriptorOwner(p r6, *p .r4, *i .r1) i .r1'
  System::Call 'advapi32::GetSecurityDescriptorDacl(p r6, *i .r2, *p .r5, *i .r1) i .r1'
  ${If} $2 = 0
    StrCpy $5 0
  ${EndIf}
  Call SecurityIsForAdministratorsOnly
  System::Call 'kernel32::LocalFree(p r6)'
  SetErrorLevel $0
SectionEnd
