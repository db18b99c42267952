/* lib.dll in four sections. The PE headers with four section entries take
   1,024 bytes of the file and each section at least 512, so within 4,096
   bytes the code may fill 1,536. ld fills the export and base relocation
   directories from the output sections named .edata and .reloc, whole, so
   those two stay apart; everything else joins the code or the imports.
   ld gives a section the access its name calls for, whatever it holds
   (.text read and execute, .edata and .reloc read, .idata read and write),
   so writable data may join the imports only. The same layout serves the
   x86_64 build: without unwind tables it has no .pdata or .xdata. */
SECTIONS
{
  /* Code and read-only data: read and execute. */
  .text __image_base__ + __section_alignment__ :
  {
    *(.text)
    *(SORT(.text$*))
    *(.rdata)
    *(SORT(.rdata$*))
  }

  /* The export directory alone: an export whose address lies inside the
     directory's range is read by the loader as a forwarder. Read only. */
  .edata BLOCK(__section_alignment__) :
  {
    *(.edata)
  }

  /* The import tables, then the module's own data: the loader writes the
     address table, so the section is writable anyway. ld takes the import
     directory from .idata$2 to .idata$4 and the address table from .idata$5
     to .idata$6 where symbols of those names exist, else the whole section,
     data included. They hold offsets from the image base, the form ld
     copies into the directories. */
  .idata BLOCK(__section_alignment__) :
  {
    ".idata$2" = ABSOLUTE(.) - __image_base__;
    KEEP (SORT(*)(.idata$2))
    KEEP (SORT(*)(.idata$3))
    /* The descriptor that ends the import list. */
    LONG (0); LONG (0); LONG (0); LONG (0); LONG (0);
    ".idata$4" = ABSOLUTE(.) - __image_base__;
    KEEP (SORT(*)(.idata$4))
    ".idata$5" = ABSOLUTE(.) - __image_base__;
    KEEP (SORT(*)(.idata$5))
    ".idata$6" = ABSOLUTE(.) - __image_base__;
    KEEP (SORT(*)(.idata$6))
    KEEP (SORT(*)(.idata$7))
    *(.data)
    *(SORT(.data$*))
    *(.bss)
    *(SORT(.bss$*))
    *(COMMON)
  }

  /* Base relocations, made by ld: read only. */
  .reloc BLOCK(__section_alignment__) :
  {
    *(.reloc)
  }

  /* Debug information, which only the kit's debug images keep (the shipped
     file is linked with -s): after the image, loaded by no one. */
  .debug_aranges BLOCK(__section_alignment__) (NOLOAD) : { *(.debug_aranges) }
  .debug_info BLOCK(__section_alignment__) (NOLOAD) : { *(.debug_info) }
  .debug_abbrev BLOCK(__section_alignment__) (NOLOAD) : { *(.debug_abbrev) }
  .debug_line BLOCK(__section_alignment__) (NOLOAD) : { *(.debug_line) }
  .debug_frame BLOCK(__section_alignment__) (NOLOAD) : { *(.debug_frame) }
  .debug_str BLOCK(__section_alignment__) (NOLOAD) : { *(.debug_str) }
  .debug_line_str BLOCK(__section_alignment__) (NOLOAD) : { *(.debug_line_str) }
  .debug_loclists BLOCK(__section_alignment__) (NOLOAD) : { *(.debug_loclists) }
  .debug_rnglists BLOCK(__section_alignment__) (NOLOAD) : { *(.debug_rnglists) }

  /* Linker directives of the objects, read by ld itself. */
  /DISCARD/ :
  {
    *(.drectve)
  }
}
