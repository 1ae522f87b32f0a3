# Keeps the line breaks of a program's --help in the man page help2man made of it: roff
# fills consecutive text lines into one, which runs a usage line into the next. A break
# (.br) goes between two text lines, except after the tag line of a .TP paragraph.
# Writes to the file named by the variable page.
{
  text = $0 !~ /^[.']/
  if (text && previousText && !previousTag) print ".br" > page
  previousTag = text && previous ~ /^\.TP/
  previousText = text
  previous = $0
  print > page
}
