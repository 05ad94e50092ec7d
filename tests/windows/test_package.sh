# test_package.sh -- the zip a Windows user gets: one folder named with the version, holding
# exactly the three programs, the DLLs they need (none of MinGW's runtime), the bundled track, an
# empty unpack folder, the text that says how to run them and the licence texts of everything in
# it; trackview.exe is a GUI program carrying the application icon, trackview-unpack.exe and
# trackview-check.exe console programs; each program says what it is in a version resource and
# asks Windows for what it needs in an application manifest.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
OBJDUMP=x86_64-w64-mingw32-objdump
PROGRAMS="trackview trackview-unpack trackview-check"

unpack_zip

# Exactly these entries, all in the one folder
folder=trackview-$TRACKVIEW_VERSION
sed "s|^|$folder/|" > "$WORK/want" <<'EOF'

LICENSE-Allegro.txt
LICENSE-AllegroGL.txt
LICENSE-GCC-runtime.txt
LICENSE-MinGW-w64-runtime.txt
LICENSE.txt
Maps/
Maps/race.bmp
README.txt
Textures/
Textures/texture_1.bmp
alleg44.dll
liballeggl.dll
trackview-check.exe
trackview-unpack.exe
trackview.exe
unpack/
EOF
zipinfo -1 "$TRACKVIEW_WINDOWS_ZIP" | LC_ALL=C sort > "$WORK/got"
diff "$WORK/want" "$WORK/got" > "$WORK/entries.diff" || fail "the zip's entries differ (< wanted, > found): $(cat "$WORK/entries.diff")"
[ -z "$(ls -A "$APP/unpack")" ] || fail "unpack/ is not empty"
cmp -s "$APP/Maps/race.bmp" "$TRACKVIEW_SOURCE/Maps/race.bmp" || fail "Maps/race.bmp is not the bundled heightmap"
cmp -s "$APP/Textures/texture_1.bmp" "$TRACKVIEW_SOURCE/Textures/texture_1.bmp" || fail "Textures/texture_1.bmp is not the bundled texture"
for word in trackview.exe 'Maps\' 'Textures\' 'folder it is started in' trackview-unpack trackview-check; do
    grep -qF "$word" "$APP/README.txt" || fail "README.txt does not mention $word"
done
echo "ok: the zip's folder $folder/ holds exactly the three programs, two DLLs, the bundled track, unpack/, README.txt and the licences"

# The licence texts: the project's own, and those of what the programs carry, each the text its
# name says, with the CR LF line ends of Notepad; README.txt says the version and names them all
tr -d '\r' < "$APP/LICENSE.txt" | cmp -s - "$TRACKVIEW_SOURCE/LICENSE" || fail "LICENSE.txt is not the project's LICENSE"
# has_text FILE TEXT WHAT: FILE of the folder holds TEXT, which shows that it is WHAT
has_text() {
    tr -d '\r' < "$APP/$1" | grep -F "$2" > /dev/null || fail "$1 is not $3: it has no \"$2\""
}
has_text LICENSE-Allegro.txt "Allegro is gift-ware." "Allegro's giftware licence"
has_text LICENSE-AllegroGL.txt "AllegroGL contributors" "AllegroGL's zlib licence"
has_text LICENSE-AllegroGL.txt "Permission is granted to anyone to use this software for any purpose" "AllegroGL's zlib licence"
has_text LICENSE-MinGW-w64-runtime.txt "Upstream-Name: mingw-w64" "the MinGW-w64 runtime's copyright"
has_text LICENSE-GCC-runtime.txt "GCC RUNTIME LIBRARY EXCEPTION" "the GCC runtime's licence"
has_text LICENSE-GCC-runtime.txt "GNU GENERAL PUBLIC LICENSE" "the GCC runtime's licence"
for text in README.txt LICENSE*.txt; do
    [ "$(grep -c $'\r$' "$APP/$text")" = "$(wc -l < "$APP/$text")" ] || fail "$text has lines without CR LF"
done
grep -q "^trackview $TRACKVIEW_VERSION " <(head -n 1 "$APP/README.txt") ||
    fail "README.txt's first line does not say version $TRACKVIEW_VERSION: $(head -n 1 "$APP/README.txt")"
for text in LICENSE.txt LICENSE-Allegro.txt LICENSE-AllegroGL.txt LICENSE-MinGW-w64-runtime.txt LICENSE-GCC-runtime.txt; do
    grep -qF "$text" "$APP/README.txt" || fail "README.txt does not say whose licence $text is"
done
echo "ok: LICENSE.txt is the project's; Allegro's, AllegroGL's, MinGW-w64's and GCC's runtime licences are beside it; README.txt names them and says version $TRACKVIEW_VERSION"

# Every DLL a program or a bundled DLL imports is in the folder or is part of Windows
SYSTEM_DLLS=" kernel32.dll user32.dll gdi32.dll msvcrt.dll ole32.dll winmm.dll ddraw.dll dsound.dll opengl32.dll glu32.dll "
for file in "$APP"/*.exe "$APP"/*.dll; do
    for dll in $($OBJDUMP -p "$file" | awk '/DLL Name:/ { print tolower($3) }'); do
        case "$SYSTEM_DLLS" in *" $dll "*) continue ;; esac
        [ -n "$(find "$APP" -maxdepth 1 -iname "$dll")" ] ||
            fail "$(basename "$file") needs $dll, which is neither in the folder nor part of Windows"
    done
done
echo "ok: every imported DLL is in the folder or part of Windows"

# subsystem FILE: the PE subsystem number (2 Windows GUI, 3 console)
subsystem() {
    $OBJDUMP -p "$1" | awk '$1 == "Subsystem" { print $2 + 0 }'
}
[ "$(subsystem "$APP/trackview.exe")" = 2 ] || fail "trackview.exe has PE subsystem $(subsystem "$APP/trackview.exe") (want 2, Windows GUI)"
for exe in trackview-unpack.exe trackview-check.exe; do
    [ "$(subsystem "$APP/$exe")" = 3 ] || fail "$exe has PE subsystem $(subsystem "$APP/$exe") (want 3, console)"
done
echo "ok: trackview.exe is a GUI program, trackview-unpack.exe and trackview-check.exe console programs"

# The icon group "A": one 32x32 image in 256 colours, the very image of res/trackview.ico
wrestool -l "$APP/trackview.exe" > "$WORK/resources"
grep -q -- "--type=14 --name='A'" "$WORK/resources" || fail "no icon group \"A\" in trackview.exe: $(cat "$WORK/resources")"
wrestool -x --type=14 --name=A "$APP/trackview.exe" > "$WORK/group.ico"
listing=$(icotool -l "$WORK/group.ico")
[ "$listing" = "--icon --index=1 --width=32 --height=32 --bit-depth=8 --palette-size=256" ] ||
    fail "icon group \"A\" holds: $listing (want one 32x32 image of 256 colours)"
# the image's bytes: after the 6-byte header and the one 16-byte entry of the .ico file
icon_id=$(awk '/--type=3 / { sub("--name=", "", $2); print $2; exit }' "$WORK/resources")
wrestool -x --raw --type=3 --name="$icon_id" "$APP/trackview.exe" > "$WORK/image.bin"
tail -c +23 "$TRACKVIEW_SOURCE/res/trackview.ico" > "$WORK/want-image.bin"
cmp -s "$WORK/image.bin" "$WORK/want-image.bin" || fail "the icon image in trackview.exe is not the one of res/trackview.ico"
echo "ok: icon group \"A\" is res/trackview.ico's 32x32 256-colour image"
[ "$(grep -c -- '--type=14 ' "$WORK/resources")" = 1 ] || fail "trackview.exe has more than one icon group: $(cat "$WORK/resources")"
for program in trackview-unpack trackview-check; do
    wrestool -l "$APP/$program.exe" | grep -q -- '--type=14 ' && fail "$program.exe carries an icon group: $(wrestool -l "$APP/$program.exe")"
done
echo "ok: trackview.exe carries one icon group, the other programs none"

# version_strings: the version resource on stdin as lines KEY=VALUE: FILEVERSION and
# PRODUCTVERSION from its fixed part, then each string of its StringFileInfo
version_strings() {
    perl -e '
        use Encode qw(decode);
        binmode STDIN; local $/; my $d = <STDIN>;
        # a node: its length, its value length (characters for text), its type (1 text), a
        # NUL-ended UTF-16 key, its value, its children; each part at a multiple of 4
        sub walk {
            my ($off, $end) = @_;
            while ($off + 6 <= $end) {
                my ($len, $vlen, $type) = unpack("v3", substr($d, $off, 6));
                last if $len < 6;
                my $p = $off + 6; my $key = "";
                while ((my $c = unpack("v", substr($d, $p, 2))) != 0) { $key .= chr($c); $p += 2 }
                $p = ($p + 2 + 3) & ~3;
                my $bytes = $type == 1 ? 2 * $vlen : $vlen;
                if ($key eq "VS_VERSION_INFO") {
                    my ($sig, $struct, $fms, $fls, $pms, $pls) = unpack("V6", substr($d, $p, 24));
                    die "no VS_FIXEDFILEINFO\n" unless $sig == 0xFEEF04BD;
                    printf "FILEVERSION=%d.%d.%d.%d\n", $fms >> 16, $fms & 0xffff, $fls >> 16, $fls & 0xffff;
                    printf "PRODUCTVERSION=%d.%d.%d.%d\n", $pms >> 16, $pms & 0xffff, $pls >> 16, $pls & 0xffff;
                } elsif ($type == 1 && $vlen > 0) {
                    (my $v = decode("UTF-16LE", substr($d, $p, $bytes))) =~ s/\0+$//;
                    print "$key=$v\n";
                }
                walk(($p + $bytes + 3) & ~3, $off + $len);
                $off = ($off + $len + 3) & ~3;
            }
        }
        walk(0, length $d);'
}

# version_value KEY: the value of KEY in the version resource read last
version_value() {
    sed -n "s/^$1=//p" "$WORK/version.txt"
}

# Each program's version resource: the project's version, its own names, LICENSE's copyright line
copyright=$(grep -m 1 '^Copyright ' "$TRACKVIEW_SOURCE/LICENSE")
company=$(sed -E 's/^Copyright \(c\) [0-9, -]+ //' <<< "$copyright")
for program in $PROGRAMS; do
    wrestool -x --raw --type=16 --name=1 "$APP/$program.exe" > "$WORK/version.bin" && [ -s "$WORK/version.bin" ] ||
        fail "$program.exe has no version resource: $(wrestool -l "$APP/$program.exe")"
    version_strings < "$WORK/version.bin" > "$WORK/version.txt" || fail "$program.exe's version resource cannot be read"
    for key in FileVersion ProductVersion; do
        [ "$(version_value $key)" = "$TRACKVIEW_VERSION" ] ||
            fail "$program.exe's $key is '$(version_value $key)', the project's version is $TRACKVIEW_VERSION"
    done
    for key in FILEVERSION PRODUCTVERSION; do
        [ "$(version_value $key)" = "$TRACKVIEW_VERSION.0" ] ||
            fail "$program.exe's fixed $key is '$(version_value $key)' (want $TRACKVIEW_VERSION.0)"
    done
    for pair in "ProductName=trackview" "OriginalFilename=$program.exe" "InternalName=$program" \
                "LegalCopyright=$copyright" "CompanyName=$company"; do
        [ "$(version_value "${pair%%=*}")" = "${pair#*=}" ] ||
            fail "$program.exe's ${pair%%=*} is '$(version_value "${pair%%=*}")' (want '${pair#*=}')"
    done
    description=$(version_value FileDescription)
    [[ "$description" == "trackview "?* ]] || fail "$program.exe's FileDescription is '$description' (want 'trackview ...')"
    echo "ok: $program.exe: version $(version_value FileVersion), \"$description\", $(version_value LegalCopyright)"
done

# manifest_has PROGRAM XPATH WHAT: PROGRAM's manifest has what XPATH selects, which is WHAT
manifest_has() {
    [ -n "$(xmllint --xpath "$2" "$WORK/$1.manifest" 2> /dev/null)" ] ||
        fail "$1.exe's manifest has no $3: $(cat "$WORK/$1.manifest")"
}
# Each program's application manifest: well-formed, run with the rights of whoever starts it,
# made for Windows 7 to 11, message boxes in the system's look (Common Controls 6), no DPI
# awareness claimed (Windows scales the fixed-size window)
for program in $PROGRAMS; do
    wrestool -x --raw --type=24 --name=1 "$APP/$program.exe" > "$WORK/$program.manifest" && [ -s "$WORK/$program.manifest" ] ||
        fail "$program.exe has no application manifest (resource 1 of type 24): $(wrestool -l "$APP/$program.exe")"
    xmllint --noout "$WORK/$program.manifest" 2> "$WORK/xmllint.out" ||
        fail "$program.exe's manifest is not well-formed XML: $(cat "$WORK/xmllint.out")"
    manifest_has "$program" "/*[local-name()='assembly' and @manifestVersion='1.0']" "assembly of manifestVersion 1.0"
    manifest_has "$program" "//*[local-name()='requestedExecutionLevel' and @level='asInvoker' and @uiAccess='false']" \
        "requestedExecutionLevel asInvoker"
    for os in 35138b9a-5d96-4fbd-8e2d-a2440225f93a=7 4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38=8 \
              1f676c76-80e1-4239-95bb-83d0f6d0da78=8.1 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a=10-and-11; do
        manifest_has "$program" \
            "//*[local-name()='compatibility']/*[local-name()='application']/*[local-name()='supportedOS' and @Id='{${os%=*}}']" \
            "supportedOS of Windows ${os#*=}"
    done
    manifest_has "$program" "//*[local-name()='dependentAssembly']/*[local-name()='assemblyIdentity' and
        @name='Microsoft.Windows.Common-Controls' and @version='6.0.0.0' and @publicKeyToken='6595b64144ccf1df']" \
        "dependency on Common Controls 6"
    [ -z "$(xmllint --xpath "//*[local-name()='dpiAware' or local-name()='dpiAwareness']" "$WORK/$program.manifest" 2> /dev/null)" ] ||
        fail "$program.exe's manifest claims DPI awareness: $(cat "$WORK/$program.manifest")"
    echo "ok: $program.exe's manifest: asInvoker, Windows 7 to 11, Common Controls 6, no DPI awareness"
done
echo PASS
