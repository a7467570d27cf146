; PCLSF0YN.EXE - asks whether to download the PCL soft fonts.
;
; The download batch file that the font installer writes runs
;     PCLSF0YN.EXE <port>
;     if ERRORLEVEL 1 goto nodownload
; so exit code 0 means "download" and 1 means "skip". The prompt goes to the
; standard error handle so that it shows even when standard output is
; redirected. Write failures are ignored: there is nobody to tell.
;
; Built with nasm -f bin -DFILE_SIZE=<bytes>: the two language libraries carry
; the same program padded to their own sizes.

cpu 8086
bits 16

%ifndef FILE_SIZE
  %error "FILE_SIZE must be given (-DFILE_SIZE=...)"
%endif

HEADER_SIZE equ 32
IMAGE_SIZE  equ FILE_SIZE - HEADER_SIZE

STDERR      equ 2

; ---------------------------------------------------------------- MZ header
section header start=0
        db 'MZ'
        dw FILE_SIZE % 512                      ; bytes in the last page
        dw (FILE_SIZE + 511) / 512              ; pages, the last one partial
        dw 0                                    ; relocations
        dw HEADER_SIZE / 16                     ; header paragraphs
        dw 0                                    ; minimum extra paragraphs
        dw 0FFFFh                               ; maximum extra paragraphs
        dw 0                                    ; SS, relative to the image
        dw IMAGE_SIZE                           ; SP: the stack is the image's tail
        dw 0                                    ; checksum
        dw start                                ; IP
        dw 0                                    ; CS, relative to the image
        dw 1Ch                                  ; relocation table offset
        dw 0                                    ; overlay number
        times HEADER_SIZE - ($ - $$) db 0

; ---------------------------------------------------------------- program
section image follows=header vstart=0

start:
        ; DS and ES address the PSP. Copy the first argument out of the
        ; command tail into our own data, then address our data through DS.
        mov     si, 81h
        xor     ch, ch
        mov     cl, [es:80h]
        cmp     cl, 127                         ; the tail holds at most 127 bytes
        jbe     .len_ok
        mov     cl, 127
.len_ok:
        mov     ax, cs
        mov     ds, ax
        xor     bx, bx                          ; length of the argument
.skip:
        jcxz    .copied
        mov     al, [es:si]
        cmp     al, ' '
        je      .next_blank
        cmp     al, 9
        jne     .copy
.next_blank:
        inc     si
        dec     cx
        jmp     .skip
.copy:
        jcxz    .copied
        mov     al, [es:si]
        cmp     al, ' '
        je      .copied
        cmp     al, 9
        je      .copied
        cmp     al, 13
        je      .copied
        mov     [port + bx], al
        inc     bx
        inc     si
        dec     cx
        jmp     .copy
.copied:
        or      bx, bx
        jnz     .have_port
        mov     ax, 4C01h                       ; no argument: skip the download
        int     21h
.have_port:
        cmp     byte [port + bx - 1], ':'
        jne     .port_ok
        dec     bx
.port_ok:
        mov     [port_len], bx

        ; Ctrl+C must not end with code 0, or the batch would download
        ; although the user meant no. DOS restores the vector at exit.
        mov     dx, on_break
        mov     ax, 2523h
        int     21h

ask:
        mov     dx, msg_prompt
        mov     cx, msg_prompt_len
        call    write
        mov     dx, port
        mov     cx, [port_len]
        call    write
        mov     dx, msg_yn
        mov     cx, msg_yn_len
        call    write

        mov     ah, 08h                         ; one key, no echo, Ctrl+C checked
        int     21h
        or      al, al
        jnz     .plain
        mov     ah, 08h                         ; an extended key: drop its scan code
        int     21h
        jmp     .other
.plain:
        mov     [key], al
        mov     dx, key
        mov     cx, 1
        call    write
        mov     al, [key]
        cmp     al, 'y'
        je      .yes
        cmp     al, 'Y'
        je      .yes
        cmp     al, 'n'
        je      .no
        cmp     al, 'N'
        je      .no
.other:
        mov     dx, msg_crlf
        mov     cx, 2
        call    write
        mov     dx, msg_again
        mov     cx, msg_again_len
        call    write
        jmp     ask
.yes:
        call    newline
        mov     ax, 4C00h
        int     21h
.no:
        call    newline
        mov     ax, 4C01h
        int     21h

; Ctrl+C or Ctrl+Break: end the line and skip the download.
on_break:
        push    cs
        pop     ds
        call    newline
        mov     ax, 4C01h
        int     21h

newline:
        mov     dx, msg_crlf
        mov     cx, 2
        ; fall through
; DS:DX, CX bytes to standard error; failures are ignored.
write:
        jcxz    .done
        mov     bx, STDERR
        mov     ah, 40h
        int     21h
.done:
        ret

msg_prompt      db "Download PCL fonts to "
msg_prompt_len  equ $ - msg_prompt
msg_yn          db "? [Y/N] "
msg_yn_len      equ $ - msg_yn
msg_again       db "Please press 'y' for yes or 'n' for no.", 13, 10, 13, 10
msg_again_len   equ $ - msg_again
msg_crlf        db 13, 10

port_len        dw 0
key             db 0
port            times 128 db 0

code_end:
        ; The rest of the image is zeros; the stack grows down from its end.
        ; (nasm refuses a negative count here if the program outgrows the size.)
        times IMAGE_SIZE - ($ - $$) db 0
