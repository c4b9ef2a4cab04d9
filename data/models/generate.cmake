# Writes one model's installation data from the shared sources: the option
# definition file, the rc file of defaults, the paper information and the
# ImagingArea and PaperDimension files with the built-in media.
# Run as: cmake -DMODEL=<model> -DSOURCE_DIR=<data/models> -DOUT_DIR=<dir> -P generate.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var MODEL SOURCE_DIR OUT_DIR)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "generate.cmake needs -D${var}=...")
  endif()
endforeach()
include(${SOURCE_DIR}/models.cmake)

# Dots at 300 dpi to points with two decimals: one dot is exactly 0.24 point,
# so the value is computed in whole hundredths of a point, without rounding.
function(vd_dots_to_points dots out_var)
  math(EXPR hundredths "${dots} * 24")
  math(EXPR whole "${hundredths} / 100")
  math(EXPR fraction "${hundredths} % 100")
  if(fraction LESS 10)
    set(fraction "0${fraction}")
  endif()
  set(${out_var} "${whole}.${fraction}" PARENT_SCOPE)
endfunction()

file(STRINGS ${SOURCE_DIR}/media.txt media_lines REGEX "^[^#]")

set(keywords "")
set(paperinf "# Paper information of the ${MODEL}: \"keyword/caption:\", then the page width and length in dots (300 dpi).\n")
string(APPEND paperinf "# Die-cut labels: the printable width and length. Continuous tape: the printable width and a page of ${VD_TAPE_PAGE_LENGTH_DOTS} dots.\n")
set(imaging "*ImagingArea of the ${MODEL}\tleft\ttop\tright\tbottom (points from the top left corner)\n")
set(dimension "*PaperDimension of the ${MODEL}\twidth\tlength (points)\n")

foreach(line IN LISTS media_lines)
  string(REPLACE "|" ";" fields "${line}")
  list(LENGTH fields count)
  if(NOT count EQUAL 9)
    message(FATAL_ERROR "media.txt: expected 9 fields in \"${line}\"")
  endif()
  list(GET fields 0 keyword)
  list(GET fields 1 caption)
  list(GET fields 2 kind)
  list(GET fields 3 width)
  list(GET fields 4 length)
  list(GET fields 5 print_width)
  list(GET fields 6 print_length)
  list(GET fields 7 left)
  list(GET fields 8 top)

  if(kind STREQUAL "tape")
    # Continuous tape: the page is the whole piece of tape, no top margin.
    set(length ${VD_TAPE_PAGE_LENGTH_DOTS})
    set(print_length ${VD_TAPE_PAGE_LENGTH_DOTS})
    set(top 0)
  elseif(NOT kind STREQUAL "label")
    message(FATAL_ERROR "media.txt: unknown kind \"${kind}\" of ${keyword}")
  endif()

  list(APPEND keywords ${keyword})
  string(APPEND paperinf "${keyword}/${caption}:\t${print_width}\t${print_length}\n")

  math(EXPR right "${left} + ${print_width}")
  math(EXPR bottom "${top} + ${print_length}")
  vd_dots_to_points(${left} x0)
  vd_dots_to_points(${top} y0)
  vd_dots_to_points(${right} x1)
  vd_dots_to_points(${bottom} y1)
  string(APPEND imaging "${keyword}:\t${x0}\t${y0}\t${x1}\t${y1}\n")

  vd_dots_to_points(${width} paper_width)
  vd_dots_to_points(${length} paper_length)
  string(APPEND dimension "${keyword}:\t${paper_width}\t${paper_length}\n")
endforeach()

list(LENGTH keywords media_count)
if(NOT media_count EQUAL VD_BUILTIN_MEDIA_COUNT)
  message(FATAL_ERROR "media.txt: expected the ${VD_BUILTIN_MEDIA_COUNT} built-in media, found ${media_count}")
endif()
string(REPLACE ";" "," MEDIA_KEYWORDS "${keywords}")

configure_file(${SOURCE_DIR}/vdfunc.in ${OUT_DIR}/vd${MODEL}func @ONLY)
configure_file(${SOURCE_DIR}/vdrc.in ${OUT_DIR}/vd${MODEL}rc @ONLY)
file(WRITE ${OUT_DIR}/paperinf${MODEL}qb1 "${paperinf}")
file(WRITE ${OUT_DIR}/ImagingArea "${imaging}")
file(WRITE ${OUT_DIR}/PaperDimension "${dimension}")
