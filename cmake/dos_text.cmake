# cmake -DINPUT=FILE -DOUTPUT=FILE -P dos_text.cmake: a copy of a text file
# with CR LF line ends, for the Windows zip (Notepad before Windows 10 shows a
# file with LF line ends as one line).
file(READ "${INPUT}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
