#!/bin/bash
# Which existing folders the setup program takes for an installation for all users, by their rights as
# Windows reports them (owner and DACL, here given in SDDL to folder_rights.exe, since Wine makes up
# every folder's rights from its Unix mode): only those that administrators alone can change.
# Usage: folder_rights.sh WINE_PREFIX FOLDER_RIGHTS_EXE
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
prefix=$1
program=$2
ti=S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464
admins='(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)'
# expected (1 taken, 0 refused) | what the folder is | its rights
cases="1|Program Files as Windows sets it up|O:${ti}D:PAI(A;;FA;;;$ti)(A;CIIO;GA;;;$ti)(A;;0x1301bf;;;SY)(A;OICIIO;GA;;;SY)(A;;0x1301bf;;;BA)(A;OICIIO;GA;;;BA)(A;;0x1200a9;;;BU)(A;OICIIO;GXGR;;;BU)(A;OICIIO;GA;;;CO)(A;;0x1200a9;;;S-1-15-2-1)(A;OICIIO;GXGR;;;S-1-15-2-1)
1|a folder the setup program made|O:BAD:P${admins}(A;OICI;0x1200a9;;;BU)
1|owned by SYSTEM, users denied writing|O:SYD:P(D;;GW;;;BU)${admins}(A;OICI;0x1200a9;;;BU)
0|users granted GENERIC_WRITE|O:BAD:P${admins}(A;;GW;;;BU)
0|users granted GENERIC_ALL, for files made inside|O:BAD:P${admins}(A;OICIIO;GA;;;BU)
0|users may add files|O:BAD:P${admins}(A;;0x1200ab;;;BU)
0|users may make folders|O:BAD:P${admins}(A;;0x1200ad;;;BU)
0|signed-in users may change it, as the top of the system drive allows|O:SYD:P${admins}(A;;0x1301bf;;;AU)
0|users may delete it|O:BAD:P${admins}(A;;SD;;;BU)
0|everyone may change its permissions|O:BAD:P${admins}(A;;WD;;;WD)
0|everyone may take it over|O:BAD:P${admins}(A;;WO;;;WD)
0|owned by a user, administrators alone granted anything|O:S-1-5-21-1-2-3-1001D:P${admins}
0|owned by the Users group|O:BUD:P${admins}
0|no DACL (a null one, as Windows reports it), which lets everyone do anything|O:BA"
failed=0
while IFS='|' read -r expected what sddl; do
    "$here/../../cmake/wine-run.sh" "$prefix" "$program" "$sddl"
    status=$?
    if [ $status -eq 2 ]; then
        echo "FAIL: $what: Windows reads no security descriptor in $sddl" >&2
        failed=1
    elif [ $status -ne "$expected" ]; then
        echo "FAIL: $what: the setup program $([ "$expected" = 1 ] && echo refuses || echo takes) it ($sddl)" >&2
        failed=1
    else
        echo "$what: $([ "$expected" = 1 ] && echo taken || echo refused)"
    fi
done <<<"$cases"
exit $failed
